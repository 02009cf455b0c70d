#pragma once

// The window's project file: New, Open, Save, Save As and the recent projects; the title with its
// unsaved-changes mark; the Save / Discard / Cancel question before work would be lost; and the
// autosave of unsaved work that the next start offers to recover after a crash.

#include "model/project.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>

class MainWindow;
class QMenu;

// Whether the window that wrote `autosave` still runs: it holds the lock of the lock file beside
// the autosave while it runs (earlier versions named the autosave by their process id alone).
[[nodiscard]] bool autosave_owner_alive(const QString &autosave);

class ProjectSession : public QObject
{
    Q_OBJECT
public:
    static constexpr int AUTOSAVE_DELAY_MS = 30000;
    static constexpr int RECENT_LIMIT = 10;

    // Adds the File menu to `window`'s menu bar and follows its document from now on.
    explicit ProjectSession(MainWindow &window);
    ~ProjectSession() override;

    // ---- Commands ----
    // Each asks about unsaved changes first; false when the user cancelled or it failed.
    bool new_project();
    // Asks for a file when `path` is empty.
    bool open_project(const QString &path = {});
    bool save();
    bool save_as();
    // Save / Discard / Cancel when there are unsaved changes: true when work may be dropped now
    // (saved, discarded, or nothing to lose). Discarding removes nothing yet: the caller drops
    // the autosave once its command goes ahead.
    bool maybe_save();

    // ---- State ----
    // The project file, empty while the work has never been saved.
    [[nodiscard]] QString file_path() const { return file_path_; }
    [[nodiscard]] bool is_modified() const;
    // The window's document as it would be saved now: the canvas's boxes included.
    [[nodiscard]] Project document() const;
    [[nodiscard]] QStringList recent_projects() const;
    QMenu *file_menu() const { return file_menu_; }

    // ---- Autosave and recovery ----
    // Where unsaved work is kept; tests point it elsewhere.
    void set_autosave_folder(const QString &folder) { autosave_folder_ = folder; }
    [[nodiscard]] QString autosave_folder() const { return autosave_folder_; }
    void set_autosave_delay(int ms) { autosave_timer_.setInterval(ms); }
    [[nodiscard]] bool autosave_pending() const { return autosave_timer_.isActive(); }
    // Writes the unsaved work now; false when there is nothing to keep or it failed.
    bool write_autosave();
    // Autosaves left by processes that ended without closing their window (newest first).
    [[nodiscard]] QStringList orphaned_autosaves() const;
    // Why the last autosave could not be written; empty when it was (or none was needed).
    [[nodiscard]] QString autosave_problem() const { return autosave_problem_; }
    // At start: offers the orphaned autosaves in one question, newest first, and recovers the
    // newest when asked. Returns whether work was recovered; only the autosaves the user
    // discards (and the one recovered) are removed.
    bool offer_recovery();

    // Brings the unsaved-changes mark up to date and starts the autosave delay when the
    // document differs from the file. The window's changes reach it shortly after they happen
    // (a slider's drag is one change, not a hundred).
    void refresh_modified();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build_menu();
    void rebuild_recent_menu();
    void apply(const Project &project);
    void mark_saved(const QString &path);
    bool write_to(const QString &path);
    void refresh_title(bool modified);
    void remember_recent(const QString &path);
    void forget_recent(const QString &path);
    void remove_own_autosave();
    [[nodiscard]] QString own_autosave_path() const;
    [[nodiscard]] QString own_lock_path() const;
    // Creates and locks this window's lock file in the autosave folder; the reason on failure.
    std::optional<QString> hold_lock();

    MainWindow &window_;
    QMenu *file_menu_ = nullptr;
    QMenu *recent_menu_ = nullptr;
    QString file_path_;
    // The document as the file holds it (or as a new project starts).
    Project saved_;
    // The file recovered work belongs to could not be read: nothing counts as saved.
    bool saved_unknown_ = false;
    QString autosave_folder_;
    // Names this window's autosave and lock file: unique however process ids are reused.
    QString owner_id_;
    int lock_fd_ = -1;
    QString lock_folder_; // where the held lock file is
    QString autosave_problem_;
    QTimer autosave_timer_;
    QTimer change_timer_;
};
