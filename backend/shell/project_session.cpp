/*
 * Runs a window's project file: the File menu commands, the recent-projects list, the title's
 * unsaved mark, the question asked before work is dropped, and crash autosaves with their recovery
 * at start. Each command passes through maybe_save, then apply loads a project into the window and
 * saved_ takes a snapshot; the window counts as modified whenever document() differs from that
 * snapshot. Document changes reach refresh_modified through a 100 ms single-shot timer, and that
 * call arms the single-shot autosave timer. write_autosave writes three files in the autosave
 * folder, all named by this session's random id: a held lock file, an origin record and a copy of
 * the project. offer_recovery treats an autosave whose lock nobody holds as orphaned.
 */
#include "shell/project_session.h"

#include "canvas/canvas_view.h"
#include "canvas/placement_editor.h"
#include "common/user_messages.h"
#include "imaging/readable_file.h"
#include "library/logo_shelf.h"
#include "library/product_browser.h"
#include "model/project_file.h"
#include "model/whole_file.h"
#include "shell/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Settings key for the recent list, stored newest first because remember_recent prepends.
const QString RECENT_KEY = QStringLiteral("recent_projects");
// Each session's autosave and lock file start with this prefix and continue with the owner id;
// autosave_owner_alive strips the prefix again to get the id back.
const QString AUTOSAVE_PREFIX = QStringLiteral("autosave-");
// Appended to the autosave's full name, project suffix included, so the origin record never
// matches the autosave pattern in orphaned_autosaves.
const QString ORIGIN_SUFFIX = QStringLiteral(".origin");

// The same suffix that save_as appends to a name given without one, so saved projects show in this
// filter.
QString project_filter()
{
    return QStringLiteral("Tarvolin projects (*.%1)").arg(QLatin1String(project_file::FILE_SUFFIX));
}

// Unlike the origin record, the lock name replaces the project suffix: it is built from the
// autosave's complete base name.
const QString LOCK_SUFFIX = QStringLiteral(".lock");

// Signal 0 only checks whether the process exists and delivers nothing. EPERM means it exists
// under another user, so it still counts as alive.
bool process_alive(qint64 pid)
{
    // kill with 0 or a negative id addresses process groups, not one process.
    if (pid <= 0)
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace

bool autosave_owner_alive(const QString &autosave)
{
    const QString base = QFileInfo(autosave).completeBaseName();
    // For example, "autosave-1234.<suffix>" gives the base "autosave-1234" and the owner "1234".
    const QString owner = base.mid(AUTOSAVE_PREFIX.size());
    // Autosaves of earlier versions are named by the writer's process id alone. That number may
    // belong to another process now, never to this one: this one does not write such names.
    bool numeric = false;
    // An Id128 id is 32 hex digits, too many for qint64 even when all of them are decimal, so this
    // session's own names never parse as numeric.
    const qint64 pid = owner.toLongLong(&numeric);
    if (numeric)
        return pid != QCoreApplication::applicationPid() && process_alive(pid);
    // A window holds its lock file's lock while it runs; the system lets go of it when the
    // process ends however it ends, and no other process can take it over with a reused id.
    const QString lock = QFileInfo(autosave).absolutePath() + QLatin1Char('/') + base + LOCK_SUFFIX;
    // O_NOFOLLOW refuses a symlink at the lock name and O_NONBLOCK keeps open from hanging on a
    // FIFO. Without O_CREAT, a missing lock file reads as no live owner.
    const int fd = ::open(QFile::encodeName(lock).constData(),
                          O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false; // never locked, or removed by a window that closed
    struct stat info
    {
    };
    bool held = false;
    // Only a regular file is probed. flock locks belong to the open file description, so this
    // fresh descriptor conflicts with any holder, even one in this same process.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // Only EWOULDBLOCK counts as held; any other flock error reads as no live owner.
        held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        // Taking the lock proves nobody held it, and it is released at once so the probe leaves
        // the file as it found it.
        if (!held)
            ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return held;
}

namespace {

// At most 15 of `paths`, one a line, and how many more there are.
QString listed(const QStringList &paths)
{
    QStringList shown;
    for (const QString &path : paths)
        shown.append(QDir::toNativeSeparators(path));
    // The leading two spaces indent the first path like the ones joined by "\n  ".
    return QStringLiteral("  ") + capped_list(shown, QStringLiteral("\n  "), 15);
}

} // namespace

ProjectSession::ProjectSession(MainWindow &window) : QObject(&window), window_(window)
{
    // The per-application data folder; set_autosave_folder can replace it before the first
    // autosave.
    autosave_folder_ = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
            + QStringLiteral("/autosave");
    // A new id for each session names its autosave and lock file.
    owner_id_ = QUuid::createUuid().toString(QUuid::Id128);
    autosave_timer_.setSingleShot(true);
    autosave_timer_.setInterval(AUTOSAVE_DELAY_MS);
    // Single-shot: refresh_modified starts it only while it is idle, so steady editing still
    // autosaves one delay after the first unsaved change instead of being put off again and again.
    connect(&autosave_timer_, &QTimer::timeout, this, [this] { write_autosave(); });
    change_timer_.setSingleShot(true);
    change_timer_.setInterval(100);
    connect(&change_timer_, &QTimer::timeout, this, &ProjectSession::refresh_modified);
    // Each document_changed restarts the 100 ms timer, so a burst of changes ends in a single
    // refresh_modified 100 ms after the last one.
    connect(&window_, &MainWindow::document_changed, &change_timer_, qOverload<>(&QTimer::start));
    build_menu();
    // The filter sees the window's Close event first, so it can ask about unsaved work and cancel
    // the close.
    window_.installEventFilter(this);
    refresh_title(false);
}

ProjectSession::~ProjectSession()
{
    // A window that goes away normally leaves nothing to recover.
    remove_own_autosave();
    // The lock file is unlinked while still locked; closing the descriptor then releases the lock.
    if (lock_fd_ >= 0) {
        QFile::remove(own_lock_path());
        ::close(lock_fd_);
    }
}

void ProjectSession::build_menu()
{
    file_menu_ = window_.menuBar()->addMenu(QStringLiteral("&File"));
    file_menu_->setObjectName(QStringLiteral("file_menu"));
    // The generic `slot` takes any callable. With `this` as the context object, the connections go
    // away with the session.
    const auto add
            = [this](const QString &text, const QString &name, QKeySequence keys, auto slot) {
                  QAction *action = file_menu_->addAction(text);
                  action->setObjectName(name);
                  action->setShortcut(keys);
                  connect(action, &QAction::triggered, this, slot);
                  return action;
              };
    add(QStringLiteral("&New Project"), QStringLiteral("new_project_action"), QKeySequence::New,
        [this] { new_project(); });
    add(QStringLiteral("&Open Project..."), QStringLiteral("open_project_action"),
        QKeySequence::Open, [this] { open_project(); });
    recent_menu_ = file_menu_->addMenu(QStringLiteral("Open &Recent"));
    recent_menu_->setObjectName(QStringLiteral("recent_menu"));
    // Rebuilt each time the submenu opens, so it shows the stored list as it is at that moment.
    connect(recent_menu_, &QMenu::aboutToShow, this, &ProjectSession::rebuild_recent_menu);
    // The first build also sets the submenu's enabled state.
    rebuild_recent_menu();
    file_menu_->addSeparator();
    add(QStringLiteral("&Save Project"), QStringLiteral("save_project_action"),
        QKeySequence(Qt::CTRL | Qt::Key_S), [this] { save(); });
    add(QStringLiteral("Save Project &As..."), QStringLiteral("save_project_as_action"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this] { save_as(); });
    file_menu_->addSeparator();
    // Quitting goes through the window's close, so the event filter asks about unsaved changes
    // here too.
    add(QStringLiteral("&Quit"), QStringLiteral("quit_action"), QKeySequence::Quit,
        [this] { window_.close(); });
}

void ProjectSession::rebuild_recent_menu()
{
    recent_menu_->clear();
    const QStringList recent = recent_projects();
    for (const QString &path : recent) {
        QAction *action = recent_menu_->addAction(QDir::toNativeSeparators(path));
        // The path is captured by value; the action lasts until the next clear.
        connect(action, &QAction::triggered, this, [this, path] { open_project(path); });
    }
    // With no recent projects the submenu is disabled rather than shown empty.
    recent_menu_->setEnabled(!recent.isEmpty());
}

QStringList ProjectSession::recent_projects() const
{
    // The same two names are used in all three settings accesses; they pick the store the list
    // lives in.
    return QSettings(QStringLiteral("Halvicor"), QStringLiteral("Tarvolin"))
            .value(RECENT_KEY)
            .toStringList();
}

// With RECENT_LIMIT 10 and [a…j], remembering k gives [k, a…i], and remembering c gives [c, a, b,
// d…j] with no duplicate.
void ProjectSession::remember_recent(const QString &path)
{
    QStringList recent = recent_projects();
    recent.removeAll(path);
    recent.prepend(path);
    while (recent.size() > RECENT_LIMIT)
        recent.removeLast();
    QSettings(QStringLiteral("Halvicor"), QStringLiteral("Tarvolin")).setValue(RECENT_KEY, recent);
    rebuild_recent_menu();
}

void ProjectSession::forget_recent(const QString &path)
{
    QStringList recent = recent_projects();
    // Nothing is written and the menu is not rebuilt when the path was not listed.
    if (recent.removeAll(path) == 0)
        return;
    QSettings(QStringLiteral("Halvicor"), QStringLiteral("Tarvolin")).setValue(RECENT_KEY, recent);
    rebuild_recent_menu();
}

Project ProjectSession::document() const
{
    Project project = window_.project;
    // Placements come from the editor, so saving and the modified check both see what the canvas
    // holds.
    project.placements = window_.editor().merged_placements();
    // Boxes found by detection are not the user's work: only corrections count as a change.
    project.garments = corrected_garments(project.garments);
    return project;
}

bool ProjectSession::is_modified() const
{
    // saved_unknown_ keeps recovered work marked as modified even when it matches the empty
    // snapshot.
    return saved_unknown_ || !(document() == saved_);
}

void ProjectSession::refresh_modified()
{
    const bool modified = is_modified();
    refresh_title(modified);
    window_.setWindowModified(modified);
    // Starts the timer only while it is idle, so further edits do not postpone a pending autosave.
    if (modified && !autosave_timer_.isActive())
        autosave_timer_.start();
    // Editing back to the saved state, for example by undoing, leaves nothing to recover, so the
    // pending autosave and the file on disk both go.
    if (!modified) {
        autosave_timer_.stop();
        remove_own_autosave();
    }
}

void ProjectSession::refresh_title(bool modified)
{
    // The mark needs its placeholder in the title before the window is marked.
    const QString folder = window_.project.products_folder;
    // A fresh window with no file, no changes and no products folder shows the plain application
    // name.
    if (file_path_.isEmpty() && !modified && folder.isEmpty()) {
        window_.setWindowTitle(QStringLiteral("Tarvolin"));
        return;
    }
    // For example, file ".../shirts.v2.<suffix>" with products folder ".../spring" gives
    // "shirts.v2[*] - spring - " followed by the application name.
    const QString name = file_path_.isEmpty() ? QStringLiteral("Untitled")
                                              : QFileInfo(file_path_).completeBaseName();
    const QString folder_part
            = folder.isEmpty() ? QString() : QStringLiteral(" - ") + QFileInfo(folder).fileName();
    window_.setWindowTitle(QStringLiteral("%1[*]%2 - Tarvolin").arg(name, folder_part));
}

void ProjectSession::mark_saved(const QString &path)
{
    file_path_ = path;
    // The snapshot is taken after the project has been applied or written, so is_modified starts
    // out false.
    saved_ = document();
    saved_unknown_ = false;
    autosave_timer_.stop();
    remove_own_autosave();
    refresh_title(false);
    window_.setWindowModified(false);
}

bool ProjectSession::maybe_save()
{
    if (!is_modified())
        return true;
    const QString name
            = file_path_.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(file_path_).fileName();
    QString text = QStringLiteral("The project \"%1\" has unsaved changes. Save them?").arg(name);
    if (!autosave_problem_.isEmpty())
        text += QStringLiteral("\n\nThey could not be kept for recovery after a crash: %1")
                        .arg(autosave_problem_);
    // Answer 0 is Save and 1 is Discard; any other answer, such as Cancel, returns false.
    const int answer = window_.prompter().question(
            &window_, QStringLiteral("Tarvolin"), text,
            { QStringLiteral("Save"), QStringLiteral("Discard"), QStringLiteral("Cancel") });
    // A Save that fails or is cancelled returns false, so the command stops and the work stays.
    if (answer == 0)
        return save();
    // Discard: the autosave goes only when the command goes ahead (a cancelled Open keeps the
    // work in the window, and so its autosave).
    return answer == 1;
}

bool ProjectSession::new_project()
{
    if (!maybe_save())
        return false;
    file_path_.clear();
    // An empty Project; mark_saved then takes it as the snapshot and leaves the path empty.
    apply(Project {});
    mark_saved(QString());
    return true;
}

bool ProjectSession::open_project(const QString &path)
{
    if (!maybe_save())
        return false;
    QString chosen = path;
    if (chosen.isEmpty()) {
        chosen = window_.prompter().open_file_name(&window_, QStringLiteral("Open Project"),
                                                   QFileInfo(file_path_).absolutePath(),
                                                   project_filter());
        if (chosen.isEmpty())
            return false;
    }
    // Absolute, so the recent list holds one entry per file however it was reached.
    chosen = QFileInfo(chosen).absoluteFilePath();

    QString error;
    std::optional<Project> project = project_file::load(chosen, &error);
    if (!project) {
        window_.show_error(error);
        // Only a file that is gone leaves the recent list; one that exists but fails to load
        // stays.
        if (!QFileInfo::exists(chosen))
            forget_recent(chosen);
        return false;
    }
    // Copied before any relocation: paths changed in the loop below then differ from the snapshot,
    // and the project opens as modified.
    const Project as_saved = *project;

    // Missing photos and logos: listed once; the user may point at a folder holding them.
    for (QStringList missing = project_file::missing_files(*project); !missing.isEmpty();
         missing = project_file::missing_files(*project)) {
        const int answer = window_.prompter().question(
                &window_, QStringLiteral("Tarvolin"),
                QStringLiteral("%1 file(s) of this project cannot be found:\n%2\n\nThey are "
                               "marked in the lists. Locate them in a folder, or open the "
                               "project without them?")
                        .arg(missing.size())
                        .arg(listed(missing)),
                { QStringLiteral("Locate..."), QStringLiteral("Open Without Them") });
        if (answer != 0)
            break;
        const QString folder = window_.prompter().existing_directory(
                &window_, QStringLiteral("Locate Missing Files"), QFileInfo(chosen).absolutePath());
        if (folder.isEmpty())
            break;
        if (project_file::relocate_missing(*project, folder) == 0)
            window_.show_info(QStringLiteral("None of the missing files is in %1.")
                                      .arg(QDir::toNativeSeparators(folder)));
    }

    file_path_ = chosen;
    autosave_timer_.stop();
    remove_own_autosave(); // the work it kept was saved or discarded above
    apply(*project);
    // saved_ is set after apply and is not taken from document(), so relocations remain unsaved
    // changes.
    saved_ = as_saved;
    saved_unknown_ = false;
    remember_recent(chosen);
    // This also starts the autosave timer when relocations left the project modified.
    refresh_modified();
    return true;
}

bool ProjectSession::save()
{
    // Untitled work always goes through Save As.
    if (file_path_.isEmpty())
        return save_as();
    return write_to(file_path_);
}

bool ProjectSession::save_as()
{
    // Untitled work starts from the products folder's parent, or from home when there is none,
    // plus the default name; a saved project starts from its own file.
    const QString start = file_path_.isEmpty()
            ? (window_.project.products_folder.isEmpty()
                       ? QDir::homePath()
                       : QFileInfo(window_.project.products_folder).absolutePath())
                    + QStringLiteral("/Untitled.tarvolin")
            : file_path_;
    QString chosen = window_.prompter().save_file_name(&window_, QStringLiteral("Save Project"),
                                                       start, project_filter());
    if (chosen.isEmpty())
        return false;
    // A suffix is added only when there is none: "shirts" becomes "shirts.<suffix>", but
    // "shirts.old" stays as it is.
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += QLatin1Char('.') + QLatin1String(project_file::FILE_SUFFIX);
    return write_to(QFileInfo(chosen).absoluteFilePath());
}

bool ProjectSession::write_to(const QString &path)
{
    // save returns nothing on success and the reason on failure; on failure the path, the snapshot
    // and the recent list stay unchanged.
    if (const auto problem = project_file::save(document(), path)) {
        window_.show_error(*problem);
        return false;
    }
    mark_saved(path);
    remember_recent(path);
    window_.messages().status(QStringLiteral("Saved %1").arg(QDir::toNativeSeparators(path)));
    return true;
}

void ProjectSession::apply(const Project &project)
{
    // The editor is reset before the project changes, so the canvas drops the old project's boxes.
    window_.editor().reset();
    window_.project = project;
    window_.logos().show_document();
    window_.products().show_document();
    // Fitting comes last, after the lists show the new document.
    window_.editor().view()->fit_scene();
}

bool ProjectSession::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &window_ && event->type() == QEvent::Close) {
        if (!maybe_save()) {
            // Ignoring the event and returning true stops the window from closing.
            event->ignore();
            return true;
        }
        autosave_timer_.stop();
        // After an accepted close nothing is kept for recovery; the destructor removes the same
        // files again without harm.
        remove_own_autosave();
    }
    return QObject::eventFilter(watched, event);
}

QString ProjectSession::own_autosave_path() const
{
    return autosave_folder_ + QLatin1Char('/') + AUTOSAVE_PREFIX + owner_id_ + QLatin1Char('.')
            + QLatin1String(project_file::FILE_SUFFIX);
}

QString ProjectSession::own_lock_path() const
{
    return autosave_folder_ + QLatin1Char('/') + AUTOSAVE_PREFIX + owner_id_ + LOCK_SUFFIX;
}

// While the folder is unchanged, the lock already held is kept. After set_autosave_folder, the old
// lock file is removed and released before a new one is made.
std::optional<QString> ProjectSession::hold_lock()
{
    if (lock_fd_ >= 0 && lock_folder_ == autosave_folder_)
        return std::nullopt;
    if (lock_fd_ >= 0) {
        QFile::remove(lock_folder_ + QLatin1Char('/') + AUTOSAVE_PREFIX + owner_id_ + LOCK_SUFFIX);
        ::close(lock_fd_);
        lock_fd_ = -1;
    }
    const QString path = own_lock_path();
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved before close, which can overwrite it.
        const int error = errno;
        ::close(fd);
        return QString::fromLocal8Bit(std::strerror(error));
    }
    lock_fd_ = fd;
    lock_folder_ = autosave_folder_;
    return std::nullopt;
}

// The lock file stays and stays locked, so it keeps marking this session as alive until
// destruction.
void ProjectSession::remove_own_autosave()
{
    const QString path = own_autosave_path();
    QFile::remove(path);
    QFile::remove(path + ORIGIN_SUFFIX);
}

bool ProjectSession::write_autosave()
{
    if (!is_modified())
        return false;
    // This lambda is called on the spot and returns the first problem; nullopt means all three
    // files were written in order.
    const std::optional<QString> problem = [this]() -> std::optional<QString> {
        if (!QDir().mkpath(autosave_folder_))
            return QStringLiteral("the folder %1 cannot be created.")
                    .arg(QDir::toNativeSeparators(autosave_folder_));
        // The folder is made owner-only.
        QFile::setPermissions(autosave_folder_,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ExeOwner);
        // The lock first: an autosave without its held lock would be taken for a crashed one.
        if (const auto lock_problem = hold_lock())
            return QStringLiteral("%1 (%2)").arg(*lock_problem,
                                                 QDir::toNativeSeparators(own_lock_path()));
        const QString path = own_autosave_path();
        // The project file it belongs to next, so a recovered autosave always knows it.
        if (auto origin_problem
            = write_whole_file(path + ORIGIN_SUFFIX, file_path_.toUtf8(), QStringLiteral("folder")))
            return origin_problem;
        return project_file::save(document(), path);
    }();
    if (!problem) {
        // Clearing the problem on success lets a later failure be reported again.
        autosave_problem_.clear();
        return true;
    }
    // Said once in the status bar, and again when the work could be dropped.
    if (autosave_problem_.isEmpty())
        window_.messages().status(
                QStringLiteral("Unsaved work could not be kept for recovery: %1").arg(*problem));
    autosave_problem_ = *problem;
    return false;
}

QStringList ProjectSession::orphaned_autosaves() const
{
    // QDir::Time sorts newest first. The pattern leaves out origin records and lock files.
    const QFileInfoList files
            = QDir(autosave_folder_)
                      .entryInfoList({ AUTOSAVE_PREFIX + QStringLiteral("*.")
                                       + QLatin1String(project_file::FILE_SUFFIX) },
                                     QDir::Files, QDir::Time);
    QStringList orphans;
    for (const QFileInfo &file : files) {
        // The own autosave is skipped by path, because probing its lock from here would report it
        // held anyway.
        if (file.filePath() != own_autosave_path() && !autosave_owner_alive(file.filePath()))
            orphans.append(file.filePath());
    }
    return orphans;
}

bool ProjectSession::offer_recovery()
{
    const QStringList orphans = orphaned_autosaves();
    if (orphans.isEmpty())
        return false;
    // Reads at most 64 KiB. An origin that cannot be read gives an empty path, which counts as
    // untitled.
    const auto origin_of = [](const QString &autosave) {
        // A named pipe planted as the origin record would hold the start-up.
        if (unreadable_reason(autosave + ORIGIN_SUFFIX))
            return QString();
        QFile origin_file(autosave + ORIGIN_SUFFIX);
        return origin_file.open(QIODevice::ReadOnly)
                ? QString::fromUtf8(origin_file.read(64 * 1024))
                : QString();
    };
    const auto name_of = [](const QString &origin) {
        return origin.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(origin).fileName();
    };
    const auto when_of = [](const QString &autosave) {
        return QFileInfo(autosave).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    };
    // The newest one comes first because of the time sort.
    const QString newest = orphans.first();
    const QString origin = origin_of(newest);

    int answer = -1;
    if (orphans.size() == 1) {
        answer = window_.prompter().question(
                &window_, QStringLiteral("Tarvolin"),
                QStringLiteral("Tarvolin did not close normally last time. Unsaved work of the "
                               "project \"%1\" was kept at %2. Recover it?")
                        .arg(name_of(origin), when_of(newest)),
                { QStringLiteral("Recover"), QStringLiteral("Discard") });
        // The single question's Discard (1) is mapped to 2, so both questions share the removal
        // below. In the longer question 0 recovers, 1 is Later and 2 discards all.
        if (answer == 1)
            answer = 2; // discard all (the one)
    } else {
        QStringList kept;
        for (const QString &orphan : orphans)
            kept.append(QStringLiteral("\"%1\", kept at %2")
                                .arg(name_of(origin_of(orphan)), when_of(orphan)));
        answer = window_.prompter().question(
                &window_, QStringLiteral("Tarvolin"),
                QStringLiteral("Tarvolin did not close normally. Unsaved work of %1 projects was "
                               "kept (newest first):\n  %2\n\nRecover the newest in this window? "
                               "The others are offered again at the next start unless you "
                               "discard them all.")
                        .arg(orphans.size())
                        .arg(capped_list(kept, QStringLiteral("\n  "))),
                { QStringLiteral("Recover Newest"), QStringLiteral("Later"),
                  QStringLiteral("Discard All") });
    }

    // Removes an orphan's autosave, its origin record and the lock file named from its base name.
    const auto remove = [](const QString &orphan) {
        QFile::remove(orphan);
        QFile::remove(orphan + ORIGIN_SUFFIX);
        QFile::remove(QFileInfo(orphan).absolutePath() + QLatin1Char('/')
                      + QFileInfo(orphan).completeBaseName() + LOCK_SUFFIX);
    };
    if (answer == 2) {
        for (const QString &orphan : orphans)
            remove(orphan);
        return false;
    }
    if (answer != 0)
        return false; // later, or closed unanswered: asked again next time

    QString error;
    const std::optional<Project> project = project_file::load(newest, &error);
    if (!project) {
        window_.show_error(error);
        // The orphan stays on disk and is offered again at the next start.
        return false; // kept, so the work is not lost with the message
    }
    // Save then writes back to the origin; untitled work goes through Save As.
    file_path_ = origin;
    apply(*project);
    // Unsaved work stays unsaved: compare with the project file as it is on disk.
    const std::optional<Project> on_disk = origin.isEmpty() ? std::optional<Project>(Project {})
                                                            : project_file::load(origin, nullptr);
    // A project file that is gone or unreadable now: everything recovered counts as unsaved.
    saved_ = on_disk ? *on_disk : Project {};
    // When the origin cannot be loaded, the empty snapshot together with this flag makes all
    // recovered work count as unsaved.
    saved_unknown_ = !on_disk;
    refresh_modified();
    // The recovered work is this window's now: its own autosave holds it before the old one goes.
    if (write_autosave())
        remove(newest);
    return true;
}
