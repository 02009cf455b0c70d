#pragma once

// Rules of the update check that need no window: reading version strings, comparing them, and
// deciding which addresses may be fetched or opened.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

class QJsonObject;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class UserMessages;

// The numbers in a version string, in order ("v2.10.3" gives 2, 10, 3; "1.1-beta2" gives 1, 1,
// 2). Everything that is not a decimal digit separates; a string without digits gives 0. A
// number too large for 64 bits counts as the largest one rather than as 0.
[[nodiscard]] QList<quint64> parse_version(const QString &value);

// Whether `latest` is strictly newer than `current`, comparing their numbers from the first, the
// shorter one padded with zeros (1.1 and 1.1.0 are the same version).
[[nodiscard]] bool is_newer_version(const QString &latest, const QString &current);

// Whether an update-information address is set: empty, or holding the documentation placeholder
// domain "example.com", means the shipped configuration was never filled in.
[[nodiscard]] bool is_update_url_configured(const QString &address);

// The download page named by a downloaded document, only if it is safe to hand to the desktop: an
// http or https address with a host and without a user name or password. A file:, javascript: or
// custom-scheme address gives no value, so it is never opened.
[[nodiscard]] std::optional<QUrl> safe_download_url(const QString &address);

// What the check reads from the document: the three values trimmed, empty when absent.
struct UpdateInfo
{
    QString latest;
    QString notes;
    QString url;
};

// Reads "latest" (or "version" when "latest" is absent, null, false, zero or empty), "notes" and
// "url"; values that are not strings are taken in their text form.
[[nodiscard]] UpdateInfo read_update_info(const QJsonObject &document);

// At most this many characters of the release notes are shown: a message box laying out a
// megabyte of text kept the program busy for seconds.
inline constexpr qsizetype MAX_SHOWN_NOTES = 2000;

// The notes as the message shows them: whole when short, else their first MAX_SHOWN_NOTES
// characters (never half a surrogate pair) and an ellipsis.
[[nodiscard]] QString shown_notes(const QString &notes);

// What the check makes of the body of a successful reply.
struct UpdateAnswer
{
    enum class Kind { InvalidJson, MissingLatest, UpToDate, Newer };
    Kind kind = Kind::InvalidJson;
    UpdateInfo info;
    // For Newer: the message shown, notes included (shortened).
    QString message;
};

// Reads a reply body (UTF-8 with replacement, then JSON) against the running `current` version.
[[nodiscard]] UpdateAnswer read_update_answer(const QByteArray &body, const QString &current);

// The "Check Updates" button's work: one request at a time for the update document, bounded in
// time and size, and its answer shown; a newer version's download page opened only when it is a
// web address.
class UpdateCheck : public QObject
{
    Q_OBJECT
public:
    UpdateCheck(UserMessages &messages, QPushButton *button, QObject *parent = nullptr);

    void check_for_updates();
    void on_update_reply();

    [[nodiscard]] QString update_url() const { return url_; }
    void set_update_url(const QString &url) { url_ = url; }
    // The request under way, if any.
    [[nodiscard]] QNetworkReply *update_reply() const;
    // A server that stops sending must not keep the button disabled for ever.
    void set_transfer_timeout_ms(int ms) { transfer_timeout_ms_ = ms; }
    [[nodiscard]] int transfer_timeout_ms() const { return transfer_timeout_ms_; }
    // Nor may one that keeps sending a byte at a time: the whole check ends this long after the
    // request.
    void set_deadline_ms(int ms) { deadline_ms_ = ms; }
    [[nodiscard]] int deadline_ms() const { return deadline_ms_; }
    // The document is a few lines; a larger reply is cut off and counts as invalid.
    void set_max_reply_bytes(qint64 bytes) { max_reply_bytes_ = bytes; }
    [[nodiscard]] qint64 max_reply_bytes() const { return max_reply_bytes_; }

private:
    UserMessages &messages_;
    QPushButton *button_;
    QNetworkAccessManager *network_ = nullptr;
    QString url_;
    QPointer<QNetworkReply> reply_;
    int transfer_timeout_ms_ = 15000;
    int deadline_ms_ = 20000;
    qint64 max_reply_bytes_ = 1024 * 1024;
};
