#include "shell/update_check.h"

#include "common/app_config.h"
#include "common/user_messages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

// Set on a reply that was cut off for being too large, or for taking too long altogether.
constexpr char OVERSIZED_PROPERTY[] = "tarvolin_oversized";
constexpr char TIMED_OUT_PROPERTY[] = "tarvolin_timed_out";

const QString TIMED_OUT_MESSAGE
        = QStringLiteral("Update check failed: the server did not answer in time.");

const QString INVALID_JSON_MESSAGE = QStringLiteral("Update check failed: invalid JSON response.");

// A JSON value counts as given unless it is absent, null, false, zero or empty: a server writing
// "latest": "" or "latest": null means it has no value there.
bool is_given(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool: return value.toBool();
    case QJsonValue::Double: return value.toDouble() != 0.0;
    case QJsonValue::String: return !value.toString().isEmpty();
    case QJsonValue::Array: return !value.toArray().isEmpty();
    case QJsonValue::Object: return !value.toObject().isEmpty();
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    }
    return false;
}

QString text_form(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    }
    return QString();
}

QString given_text(const QJsonValue &value)
{
    return is_given(value) ? text_form(value).trimmed() : QString();
}

// A sentence for a reply that ended in an error: what happened in plain words, then the network
// layer's own text ("Operation canceled" alone said nothing of a timeout, "Decompression failed: "
// nothing at all).
QString failure_message(const QNetworkReply &reply)
{
    const QString detail = reply.errorString().trimmed();
    QString plain;
    switch (reply.error()) {
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError: return TIMED_OUT_MESSAGE;
    case QNetworkReply::HostNotFoundError:
        plain = QStringLiteral("the update server could not be found");
        break;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        plain = QStringLiteral("the update server could not be reached");
        break;
    case QNetworkReply::SslHandshakeFailedError:
        plain = QStringLiteral("a secure connection to the update server could not be made");
        break;
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::UnknownContentError:
        plain = QStringLiteral("the server's answer could not be read");
        break;
    default:
        // HTTP statuses ("Not Found") and the rest: the network layer's text is the sentence.
        return QStringLiteral("Update check failed: %1").arg(detail);
    }
    return detail.isEmpty() || detail.endsWith(QLatin1Char(':'))
            ? QStringLiteral("Update check failed: %1.").arg(plain)
            : QStringLiteral("Update check failed: %1. (%2)").arg(plain, detail);
}

QByteArray user_agent()
{
    QByteArray agent;
    for (const QChar c : QStringLiteral("Tarvolin/") + APP_VERSION) {
        if (c.unicode() < 128)
            agent.append(char(c.unicode()));
    }
    return agent;
}

} // namespace

QList<quint64> parse_version(const QString &value)
{
    constexpr quint64 LARGEST = std::numeric_limits<quint64>::max();
    QList<quint64> numbers;
    bool in_number = false;
    for (const QChar c : value.trimmed()) {
        if (!c.isDigit()) {
            in_number = false;
            continue;
        }
        if (!in_number) {
            numbers.append(0);
            in_number = true;
        }
        const auto digit = quint64(c.digitValue());
        quint64 &number = numbers.last();
        number = number > (LARGEST - digit) / 10 ? LARGEST : number * 10 + digit;
    }
    if (numbers.isEmpty())
        numbers.append(0);
    return numbers;
}

bool is_newer_version(const QString &latest, const QString &current)
{
    QList<quint64> a = parse_version(latest);
    QList<quint64> b = parse_version(current);
    const qsizetype length = std::max(a.size(), b.size());
    a.resize(length, 0);
    b.resize(length, 0);
    return std::lexicographical_compare(b.cbegin(), b.cend(), a.cbegin(), a.cend());
}

bool is_update_url_configured(const QString &address)
{
    return !address.isEmpty()
            && !address.contains(QLatin1String("example.com"), Qt::CaseInsensitive);
}

std::optional<QUrl> safe_download_url(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    if (url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

QString shown_notes(const QString &notes)
{
    if (notes.size() <= MAX_SHOWN_NOTES)
        return notes;
    qsizetype cut = MAX_SHOWN_NOTES;
    if (notes.at(cut - 1).isHighSurrogate())
        --cut;
    return notes.left(cut) + QChar(0x2026);
}

UpdateAnswer read_update_answer(const QByteArray &body, const QString &current)
{
    UpdateAnswer answer;
    // Invalid UTF-8 becomes U+FFFD first, so such bytes inside a string do not spoil the document.
    QJsonParseError parse_error {};
    const QJsonDocument document
            = QJsonDocument::fromJson(QString::fromUtf8(body).toUtf8(), &parse_error);
    // A top level that is not an object (an array, a bare value) cannot hold a version: the user
    // asked, so say the answer was unusable rather than end in silence.
    if (parse_error.error != QJsonParseError::NoError || !document.isObject()) {
        answer.kind = UpdateAnswer::Kind::InvalidJson;
        return answer;
    }
    answer.info = read_update_info(document.object());
    if (answer.info.latest.isEmpty()) {
        answer.kind = UpdateAnswer::Kind::MissingLatest;
        return answer;
    }
    if (!is_newer_version(answer.info.latest, current)) {
        answer.kind = UpdateAnswer::Kind::UpToDate;
        return answer;
    }
    answer.kind = UpdateAnswer::Kind::Newer;
    answer.message = QStringLiteral("A newer version is available.\n\nCurrent: v%1\nLatest: v%2")
                             .arg(current, answer.info.latest);
    if (!answer.info.notes.isEmpty())
        answer.message += QStringLiteral("\n\n") + shown_notes(answer.info.notes);
    return answer;
}

UpdateInfo read_update_info(const QJsonObject &document)
{
    UpdateInfo info;
    QJsonValue latest = document.value(QLatin1String("latest"));
    if (!is_given(latest))
        latest = document.value(QLatin1String("version"));
    // A "latest" made of spaces was given: it is taken, trims to nothing, and does not fall back.
    info.latest = given_text(latest);
    info.notes = given_text(document.value(QLatin1String("notes")));
    info.url = given_text(document.value(QLatin1String("url")));
    return info;
}

UpdateCheck::UpdateCheck(UserMessages &messages, QPushButton *button, QObject *parent)
    : QObject(parent), messages_(messages), button_(button), url_(UPDATE_INFO_URL)
{
    network_ = new QNetworkAccessManager(this);
    connect(button_, &QPushButton::clicked, this, &UpdateCheck::check_for_updates);
}

QNetworkReply *UpdateCheck::update_reply() const
{
    return reply_.data();
}

void UpdateCheck::check_for_updates()
{
    if (!is_update_url_configured(url_)) {
        messages_.info(QStringLiteral(
                "Update check is not configured yet.\n\nSet UPDATE_INFO_URL in backend/main to a "
                "JSON file that describes the latest version."));
        return;
    }
    if (reply_)
        return;

    button_->setEnabled(false);
    messages_.status(QStringLiteral("Checking for updates..."));

    QNetworkRequest request { QUrl(url_) };
    request.setRawHeader("User-Agent", user_agent());
    request.setTransferTimeout(transfer_timeout_ms_);
    QNetworkReply *reply = network_->get(request);
    reply_ = reply;
    // Nothing else limits how much a server may send; stop reading once it is clearly not the
    // small document we asked for.
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, reply](qint64 received, qint64 total) {
                if (received > max_reply_bytes_ || total > max_reply_bytes_) {
                    reply->setProperty(OVERSIZED_PROPERTY, true);
                    reply->abort();
                }
            });
    // The transfer timeout restarts at every byte; a server sending one byte a second would keep
    // the check going for hours. This one counts from the request.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply] {
        reply->setProperty(TIMED_OUT_PROPERTY, true);
        reply->abort();
    });
    deadline->start(deadline_ms_);
    connect(reply, &QNetworkReply::finished, this, &UpdateCheck::on_update_reply);
}

void UpdateCheck::on_update_reply()
{
    QNetworkReply *reply = reply_.data();
    reply_ = nullptr;
    button_->setEnabled(true);
    messages_.status(QString());
    if (!reply)
        return;
    reply->deleteLater();

    if (reply->property(OVERSIZED_PROPERTY).toBool()) {
        messages_.error(INVALID_JSON_MESSAGE);
        return;
    }
    if (reply->property(TIMED_OUT_PROPERTY).toBool()) {
        messages_.error(TIMED_OUT_MESSAGE);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        messages_.error(failure_message(*reply));
        return;
    }

    const QByteArray body = reply->read(max_reply_bytes_ + 1);
    if (body.size() > max_reply_bytes_) {
        messages_.error(INVALID_JSON_MESSAGE);
        return;
    }
    const UpdateAnswer answer = read_update_answer(body, APP_VERSION);
    switch (answer.kind) {
    case UpdateAnswer::Kind::InvalidJson: messages_.error(INVALID_JSON_MESSAGE); return;
    case UpdateAnswer::Kind::MissingLatest:
        messages_.error(QStringLiteral("Update check failed: missing latest version in response."));
        return;
    case UpdateAnswer::Kind::UpToDate:
        messages_.info(
                QStringLiteral("You are up to date. Current version: v%1.").arg(APP_VERSION));
        return;
    case UpdateAnswer::Kind::Newer: break;
    }
    const UpdateInfo &info = answer.info;
    const QString &message = answer.message;

    QMessageBox box(messages_.parent());
    box.setWindowTitle(QStringLiteral("Update Available"));
    // The notes come from the server: shown as rich text they could carry links that the box
    // would open with the desktop's handler, whatever their scheme.
    box.setTextFormat(Qt::PlainText);
    box.setText(message);
    const std::optional<QUrl> download = safe_download_url(info.url);
    if (download) {
        QPushButton *open_button
                = box.addButton(QStringLiteral("Open Download Page"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
        messages_.prompter().exec_dialog(&box);
        if (box.clickedButton() == open_button)
            messages_.open_url(*download);
    } else {
        // Also where the document named an address that is not a web page: it is not offered.
        box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        messages_.prompter().exec_dialog(&box);
    }
}
