/*
 * Tests the update check at two levels. Its pure helpers are tested directly: version parsing and
 * comparison, vetting of the download address, and bounding of the notes. The full check runs
 * against a local TestServer, which can answer at once, hold a request until release(), or send
 * its answer one byte at a time. init() builds a fresh server and window for every test, points
 * the window's update address at the server and records any address the window would open.
 * Outcomes are read from the scripted prompter: plain messages for up-to-date and failure results,
 * and a queued dialog script for the "Update Available" box.
 */
#include "scripted_prompter.h"
#include "shell/main_window.h"
#include "shell/update_check.h"
#include "test_main.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QNetworkProxy>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Builds raw response bytes. Without with_length no Content-Length is sent, so the client can only
// find the end of the body when the connection closes. A body of "{}" gives "Content-Length: 2".
QByteArray http_response(const QByteArray &status, const QByteArray &body, bool with_length = true)
{
    QByteArray head = "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\n";
    if (with_length)
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return head + "Connection: close\r\n\r\n" + body;
}

QByteArray ok_json(const QByteArray &body)
{
    return http_response("200 OK", body);
}

// A small HTTP server on 127.0.0.1: it records each request and answers with the canned response,
// or holds it until release() when `hold` is set.
class TestServer : public QObject
{
public:
    TestServer()
    {
        // A failed listen is recorded as a test failure, and QVERIFY returns from the constructor
        // early.
        QVERIFY(server_.listen(QHostAddress::LocalHost));
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // Takes every pending connection, not just one. Each socket is parented to the server
            // object so it is deleted along with it, and its data is routed to on_data.
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { on_data(socket); });
            }
        });
    }

    QString url() const
    {
        // The port is whatever listen() was given by the system. The path is the one the request
        // test expects to see in the request line.
        return QStringLiteral("http://127.0.0.1:%1/update.json").arg(server_.serverPort());
    }

    void release()
    {
        // held_ is emptied before any socket is answered. Each answer uses the current response,
        // so a test may change the response while a request is held.
        for (QTcpSocket *socket : std::exchange(held_, {}))
            answer(socket);
    }

    // Raw bytes, status line and headers included, written out unchanged.
    QByteArray response;
    bool hold = false;
    // Sends the response one byte every this many milliseconds (0: all at once).
    int trickle_ms = 0;
    // Each entry is one request's header block, up to and including the blank line.
    QList<QByteArray> requests;

private:
    void on_data(QTcpSocket *socket)
    {
        // Data is gathered per socket until the blank line that ends the headers arrives. The
        // buffer is then cleared, so a later request on the same socket starts afresh.
        QByteArray &buffer = buffers_[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        requests.append(buffer);
        buffer.clear();
        // A held socket is answered only by release(). The timeout test never releases it, so the
        // client has to give up on its own.
        if (hold)
            held_.append(socket);
        else
            answer(socket);
    }

    void answer(QTcpSocket *socket)
    {
        if (trickle_ms > 0) {
            // The head at once, then the body a byte at a time.
            const qsizetype head = response.indexOf("\r\n\r\n") + 4;
            socket->write(response.left(head));
            auto *timer = new QTimer(socket);
            // The counter sits behind a shared pointer so each copy of the lambda advances the
            // same position. The timer is parented to the socket and dies with it. This path never
            // disconnects, so the client must end the transfer itself.
            auto sent = std::make_shared<qsizetype>(head);
            connect(timer, &QTimer::timeout, socket, [this, socket, sent] {
                if (*sent < response.size())
                    socket->write(response.mid((*sent)++, 1));
            });
            timer->start(trickle_ms);
            return;
        }
        socket->write(response);
        // Closing after the write marks the end of the body when no Content-Length was sent.
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QHash<QTcpSocket *, QByteArray> buffers_;
    QList<QTcpSocket *> held_;
};

// Info and Error arrive as plain messages of the matching kind; UpdateBox arrives as the dialog.
enum Outcome { Info, Error, UpdateBox };

// What the update box showed, filled in by the script in answer_box.
struct ShownBox
{
    QString title;
    QString text;
    QStringList buttons;
    // AutoText differs from PlainText, so the plain-text check fails if the box's format was never
    // recorded.
    Qt::TextFormat format = Qt::AutoText;
};

} // namespace

class UpdateCheckTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindow> window;
    ScriptedPrompter *prompter = nullptr;
    std::unique_ptr<TestServer> server;
    // Addresses the window would have opened, recorded instead of opening them.
    QList<QUrl> opened;

    // Queues a script for the update box: records it, then clicks the button named `click`
    // (or presses Escape when `click` is empty).
    void answer_box(ShownBox *shown, const QString &click)
    {
        // Anything other than a QMessageBox is rejected without recording anything. The script
        // returns the box's own result after the click or Escape.
        prompter->dialogs.enqueue([shown, click](QDialog *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            if (!box)
                return int(QDialog::Rejected);
            shown->title = box->windowTitle();
            shown->text = box->text();
            shown->format = box->textFormat();
            for (QAbstractButton *button : box->buttons())
                shown->buttons.append(button->text());
            // The box is shown so that Escape and the button clicks reach it as they would for a
            // user.
            box->show();
            if (click.isEmpty()) {
                QTest::keyClick(box, Qt::Key_Escape);
            } else {
                // Clicks every button with the given text; if none matches, nothing is clicked.
                for (QAbstractButton *button : box->buttons()) {
                    if (button->text() == click)
                        button->click();
                }
            }
            return box->result();
        });
    }

    // Clicks "Check Updates" and waits until the check is idle again.
    void check_and_wait()
    {
        QTest::mouseClick(window->frame().update_button, Qt::LeftButton);
        // A null update_reply() is the sign that the check is over, whatever the outcome. The poll
        // gives up after 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(window->update_check().update_reply() == nullptr, 10000);
    }

    // Idle means no reply in flight, the button enabled again and the "Checking..." status message
    // cleared.
    void verify_idle()
    {
        QVERIFY(window->update_check().update_reply() == nullptr);
        QVERIFY(window->frame().update_button->isEnabled());
        QVERIFY(window->statusBar()->currentMessage().isEmpty());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        // The flag is written before any window is created and removed again once all tests have
        // run.
        QSettings(QStringLiteral("Halvicor"), QStringLiteral("Tarvolin"))
                .setValue(QStringLiteral("welcome_skip"), true);
    }

    void cleanupTestCase()
    {
        QSettings(QStringLiteral("Halvicor"), QStringLiteral("Tarvolin"))
                .remove(QStringLiteral("welcome_skip"));
    }

    void init()
    {
        // The server is created before the window so its address can be handed over at once. The
        // url opener is replaced before the window is shown, so no address is ever really opened.
        server = std::make_unique<TestServer>();
        window = std::make_unique<MainWindow>();
        prompter = install_scripted_prompter(*window);
        window->update_check().set_update_url(server->url());
        opened.clear();
        window->messages().url_opener = [this](const QUrl &url) { opened.append(url); };
        window->show();
    }

    void cleanup()
    {
        // The window goes first, so no reply is left talking to a server that is already gone.
        window.reset();
        server.reset();
    }

    void parse_version_reads_the_numbers_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QList<quint64>>("expected");
        // Runs of digits become numbers and everything else separates them: "1.1-beta2" gives {1,
        // 1, 2}. No digits give {0}, and a run too large for 64 bits becomes the largest quint64.
        QTest::newRow("1.1") << "1.1" << QList<quint64> { 1, 1 };
        QTest::newRow("v2.10.3") << "v2.10.3" << QList<quint64> { 2, 10, 3 };
        QTest::newRow("1.1-beta2") << "1.1-beta2" << QList<quint64> { 1, 1, 2 };
        QTest::newRow("no digits") << "beta" << QList<quint64> { 0 };
        QTest::newRow("empty") << "" << QList<quint64> { 0 };
        QTest::newRow("spaces around") << "  3.04  " << QList<quint64> { 3, 4 };
        QTest::newRow("runs of separators") << "1..2__3" << QList<quint64> { 1, 2, 3 };
        QTest::newRow("too large for 64 bits")
                << "99999999999999999999999.1"
                << QList<quint64> { std::numeric_limits<quint64>::max(), 1 };
    }

    void parse_version_reads_the_numbers()
    {
        QFETCH(QString, value);
        QFETCH(QList<quint64>, expected);
        QCOMPARE(parse_version(value), expected);
    }

    void is_newer_version_compares_padded_numbers_data()
    {
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("newer");
        // The shorter list is padded with zeros, so "1.1.0" equals "1.1". Numbers compare one by
        // one: "1.10" beats "1.9" because 10 > 9, and "2" as {2, 0, 0} beats {1, 99, 99}. "latest"
        // parses to {0}, which is older.
        QTest::newRow("same") << "1.1"
                              << "1.1" << false;
        QTest::newRow("trailing zero") << "1.1.0"
                                       << "1.1" << false;
        QTest::newRow("current longer with zero") << "1.1"
                                                  << "1.1.0" << false;
        QTest::newRow("patch") << "1.1.1"
                               << "1.1" << true;
        QTest::newRow("minor") << "1.2"
                               << "1.1" << true;
        QTest::newRow("1.10 after 1.9") << "1.10"
                                        << "1.9" << true;
        QTest::newRow("1.10 after 1.1") << "1.10"
                                        << "1.1" << true;
        QTest::newRow("beta digits") << "1.1-beta2"
                                     << "1.1" << true;
        QTest::newRow("older") << "1.0.9"
                               << "1.1" << false;
        QTest::newRow("major wins") << "2"
                                    << "1.99.99" << true;
        QTest::newRow("no digits") << "latest"
                                   << "1.1" << false;
        QTest::newRow("huge") << "99999999999999999999999"
                              << "1.1" << true;
    }

    void is_newer_version_compares_padded_numbers()
    {
        QFETCH(QString, latest);
        QFETCH(QString, current);
        QFETCH(bool, newer);
        QCOMPARE(is_newer_version(latest, current), newer);
    }

    void only_web_addresses_may_be_opened_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("safe");
        // Only http or https with a host and no user info pass. Scheme case and surrounding spaces
        // do not matter.
        QTest::newRow("https") << "https://tarvolin.test/download" << true;
        QTest::newRow("http, upper case scheme") << "HTTP://tarvolin.test/dl?x=1" << true;
        QTest::newRow("surrounding spaces") << "  https://tarvolin.test/  " << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("custom scheme") << "tarvolin-helper://run?cmd=x" << false;
        QTest::newRow("no scheme") << "tarvolin.test/download" << false;
        QTest::newRow("user name") << "https://user@tarvolin.test/" << false;
        QTest::newRow("user and password") << "https://user:pw@tarvolin.test/" << false;
        QTest::newRow("no host") << "http:///download" << false;
    }

    void only_web_addresses_may_be_opened()
    {
        QFETCH(QString, address);
        QFETCH(bool, safe);
        QCOMPARE(safe_download_url(address).has_value(), safe);
    }

    void not_configured_sends_nothing_data()
    {
        QTest::addColumn<QString>("address");
        // An empty address or one on example.com counts as not configured. The host match ignores
        // case and covers subdomains.
        QTest::newRow("empty") << "";
        QTest::newRow("placeholder") << "https://example.com/tarvolin/update.json";
        QTest::newRow("placeholder subdomain") << "http://updates.Example.COM/latest.json";
    }

    void not_configured_sends_nothing()
    {
        QFETCH(QString, address);
        window->update_check().set_update_url(address);
        QTest::mouseClick(window->frame().update_button, Qt::LeftButton);
        // The message appears at once, without any network wait.
        QCOMPARE(prompter->messages.size(), 1);
        QCOMPARE(prompter->messages.first().kind, Prompter::MessageKind::Information);
        QCOMPARE(prompter->messages.first().title, QStringLiteral("Tarvolin"));
        QCOMPARE(prompter->last_text(),
                 QStringLiteral("Update check is not configured yet.\n\nSet UPDATE_INFO_URL in "
                                "backend/main to a JSON file that describes the latest version."));
        verify_idle();
        // The short wait gives a stray request time to arrive before asserting that none did.
        QTest::qWait(50);
        QVERIFY(server->requests.isEmpty());
    }

    void reports_what_the_document_says_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("buttons");

        const QString newer
                = QStringLiteral("A newer version is available.\n\nCurrent: v1.1\nLatest: v%1");
        const QStringList ok = { QStringLiteral("OK") };
        const QStringList open_later
                = { QStringLiteral("Open Download Page"), QStringLiteral("Later") };
        // v1.1 is the running version, the same one sent in the User-Agent.
        const QString up_to_date = QStringLiteral("You are up to date. Current version: v1.1.");
        const QString missing
                = QStringLiteral("Update check failed: missing latest version in response.");
        const QString invalid = QStringLiteral("Update check failed: invalid JSON response.");

        // "OK" is the only button unless the document carries a usable url; then the box offers
        // "Open Download Page" and "Later".
        QTest::newRow("newer, no url")
                << QByteArray("{\"latest\": \"1.2\"}") << int(UpdateBox) << newer.arg("1.2") << ok;
        QTest::newRow("newer, url")
                << QByteArray("{\"latest\": \"1.10\", \"url\": \"https://t.test/dl\"}")
                << int(UpdateBox) << newer.arg("1.10") << open_later;
        // Both the version and the notes are trimmed, and notes that trim to empty are left out
        // along with the blank lines before them.
        QTest::newRow("newer, notes trimmed")
                << QByteArray(
                           "{\"latest\": \" 1.1.1 \", \"notes\": \"  Faster export.\\nFixes.  \"}")
                << int(UpdateBox) << newer.arg("1.1.1") + "\n\nFaster export.\nFixes." << ok;
        QTest::newRow("notes of spaces left out")
                << QByteArray("{\"latest\": \"1.2\", \"notes\": \"   \"}") << int(UpdateBox)
                << newer.arg("1.2") << ok;
        QTest::newRow("beta digits count") << QByteArray("{\"latest\": \"1.1-beta2\"}")
                                           << int(UpdateBox) << newer.arg("1.1-beta2") << ok;
        QTest::newRow("number value")
                << QByteArray("{\"latest\": 2}") << int(UpdateBox) << newer.arg("2") << ok;
        QTest::newRow("up to date, 1.1")
                << QByteArray("{\"latest\": \"1.1\"}") << int(Info) << up_to_date << QStringList();
        QTest::newRow("up to date, 1.1.0")
                << QByteArray("{\"latest\": \"1.1.0\", \"url\": \"https://t.test/\"}") << int(Info)
                << up_to_date << QStringList();
        // An empty or null "latest" falls back to "version". A "latest" of spaces does not fall
        // back: it trims to empty and is reported as missing.
        QTest::newRow("empty latest falls back to version")
                << QByteArray("{\"latest\": \"\", \"version\": \"2.0\"}") << int(UpdateBox)
                << newer.arg("2.0") << ok;
        QTest::newRow("null latest falls back to version")
                << QByteArray("{\"latest\": null, \"version\": \"2.0\"}") << int(UpdateBox)
                << newer.arg("2.0") << ok;
        QTest::newRow("latest of spaces does not fall back")
                << QByteArray("{\"latest\": \"   \", \"version\": \"2.0\"}") << int(Error)
                << missing << QStringList();
        QTest::newRow("no version at all")
                << QByteArray("{\"notes\": \"soon\"}") << int(Error) << missing << QStringList();
        // Broken JSON, an empty body and a top level that is not an object all give the same
        // invalid-JSON message.
        QTest::newRow("invalid JSON")
                << QByteArray("{\"latest\": \"1.2\"") << int(Error) << invalid << QStringList();
        QTest::newRow("empty body") << QByteArray() << int(Error) << invalid << QStringList();
        QTest::newRow("array at top level")
                << QByteArray("[\"1.2\"]") << int(Error) << invalid << QStringList();
        QTest::newRow("string at top level")
                << QByteArray("\"1.2\"") << int(Error) << invalid << QStringList();
        QTest::newRow("non-UTF-8 bytes replaced")
                << QByteArray("{\"latest\": \"1.2\", \"notes\": \"caf\xe9 \xff!\"}")
                << int(UpdateBox)
                << newer.arg("1.2") + QString::fromUtf8("\n\ncaf\xef\xbf\xbd \xef\xbf\xbd!") << ok;
        // A url that fails the address rule is simply not offered, and the update box shows only
        // "OK".
        QTest::newRow("hostile url not offered")
                << QByteArray("{\"latest\": \"1.2\", \"url\": \"file:///etc/passwd\"}")
                << int(UpdateBox) << newer.arg("1.2") << ok;
        QTest::newRow("url with password not offered")
                << QByteArray("{\"latest\": \"1.2\", \"url\": \"https://u:p@t.test/\"}")
                << int(UpdateBox) << newer.arg("1.2") << ok;
        QTest::newRow("notes stay plain text")
                << QByteArray("{\"latest\": \"1.2\", \"notes\": \"<a href='file:///x'>x</a>\"}")
                << int(UpdateBox) << newer.arg("1.2") + "\n\n<a href='file:///x'>x</a>" << ok;
    }

    void reports_what_the_document_says()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, outcome);
        QFETCH(QString, text);
        QFETCH(QStringList, buttons);

        server->response = ok_json(body);
        ShownBox shown;
        // The script clicks the last listed button: "Later" for url rows, so nothing is opened,
        // and "OK" otherwise. Message rows queue an Escape script that no dialog ever uses.
        answer_box(&shown, buttons.isEmpty() ? QString() : buttons.last());
        check_and_wait();
        verify_idle();

        if (outcome == UpdateBox) {
            QVERIFY(prompter->messages.isEmpty());
            QCOMPARE(prompter->dialog_titles, QStringList { QStringLiteral("Update Available") });
            QCOMPARE(shown.title, QStringLiteral("Update Available"));
            QCOMPARE(shown.text, text);
            QCOMPARE(shown.buttons, buttons);
            // The server's words are shown as they are, never as markup with live links.
            QCOMPARE(shown.format, Qt::PlainText);
        } else {
            QVERIFY(prompter->dialog_titles.isEmpty());
            QCOMPARE(prompter->messages.size(), 1);
            QCOMPARE(prompter->messages.first().kind,
                     outcome == Info ? Prompter::MessageKind::Information
                                     : Prompter::MessageKind::Critical);
            QCOMPARE(prompter->messages.first().title, QStringLiteral("Tarvolin"));
            QCOMPARE(prompter->last_text(), text);
        }
        QVERIFY(opened.isEmpty());
    }

    void opens_the_download_page_only_for_its_button_data()
    {
        QTest::addColumn<QString>("click");
        QTest::addColumn<bool>("opens");
        QTest::newRow("Open Download Page") << "Open Download Page" << true;
        QTest::newRow("Later") << "Later" << false;
        QTest::newRow("Escape") << "" << false;
    }

    void opens_the_download_page_only_for_its_button()
    {
        QFETCH(QString, click);
        QFETCH(bool, opens);
        // The spaces around the url are trimmed before it is opened, as the expected QUrl shows.
        server->response
                = ok_json("{\"latest\": \"2.0\", \"url\": \" https://tarvolin.test/get \"}");
        ShownBox shown;
        answer_box(&shown, click);
        check_and_wait();
        QCOMPARE(prompter->dialog_titles.size(), 1);
        QCOMPARE(opened,
                 opens ? QList<QUrl> { QUrl(QStringLiteral("https://tarvolin.test/get")) }
                       : QList<QUrl>());
    }

    void one_request_at_a_time_with_the_user_agent()
    {
        // Holding the request keeps the check in flight, so its busy state can be inspected.
        server->hold = true;
        server->response = ok_json("{\"latest\": \"1.1\"}");
        QTest::mouseClick(window->frame().update_button, Qt::LeftButton);
        QTRY_COMPARE(server->requests.size(), 1);

        QVERIFY(window->update_check().update_reply() != nullptr);
        QVERIFY(!window->frame().update_button->isEnabled());
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Checking for updates..."));
        const QByteArray request = server->requests.first();
        QVERIFY2(request.startsWith("GET /update.json HTTP/1.1\r\n"), request.constData());
        // The request must be a plain GET on the configured path carrying the app's User-Agent.
        QVERIFY2(request.contains("\r\nUser-Agent: Tarvolin/1.1\r\n"), request.constData());

        // Neither the disabled button nor a direct call starts a second request or says anything.
        QTest::mouseClick(window->frame().update_button, Qt::LeftButton);
        window->check_for_updates();
        QTest::qWait(100);
        QCOMPARE(server->requests.size(), 1);
        QVERIFY(prompter->messages.isEmpty());

        // Once the held request is answered, the check finishes and says "up to date" exactly
        // once.
        server->release();
        QTRY_VERIFY(window->update_check().update_reply() == nullptr);
        verify_idle();
        QCOMPARE(prompter->texts(),
                 QStringList { QStringLiteral("You are up to date. Current version: v1.1.") });

        // Idle again: the next click asks again.
        server->hold = false;
        check_and_wait();
        QCOMPARE(server->requests.size(), 2);
        QCOMPARE(prompter->messages.size(), 2);
    }

    void http_error_reports_the_network_text()
    {
        // A 404 is reported as a critical message carrying the network layer's error text.
        server->response = http_response("404 Not Found", "no such file");
        check_and_wait();
        verify_idle();
        QCOMPARE(prompter->messages.size(), 1);
        QCOMPARE(prompter->messages.first().kind, Prompter::MessageKind::Critical);
        const QString text = prompter->last_text();
        QVERIFY2(text.startsWith(QStringLiteral("Update check failed: ")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Not Found")), qPrintable(text));
    }

    void a_stalled_server_times_out()
    {
        QCOMPARE(window->update_check().transfer_timeout_ms(), 15000);
        // The default of 15000 ms is cut to 300 ms. The held request is never answered, so only
        // the transfer timeout can end the check.
        window->update_check().set_transfer_timeout_ms(300);
        server->hold = true;
        check_and_wait();
        verify_idle();
        QCOMPARE(server->requests.size(), 1);
        QCOMPARE(prompter->messages.size(), 1);
        QCOMPARE(prompter->messages.first().kind, Prompter::MessageKind::Critical);
        // Not the network layer's "Operation canceled".
        QCOMPARE(prompter->last_text(),
                 QStringLiteral("Update check failed: the server did not answer in time."));
    }

    void an_undecodable_body_says_so_in_words()
    {
        // Compressed data that is not: the network layer's own text was "Decompression failed: ".
        server->response = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                           "Content-Encoding: gzip\r\nContent-Length: 12\r\n"
                           "Connection: close\r\n\r\nnot gzip at all";
        server->response.chop(3);
        check_and_wait();
        verify_idle();
        const QString text = prompter->last_text();
        QVERIFY2(
                text.startsWith(QStringLiteral("Update check failed: the server's answer could not "
                                               "be read.")),
                qPrintable(text));
        // The message must give words of its own, not end on an empty detail.
        QVERIFY2(!text.endsWith(QStringLiteral(": ")), qPrintable(text));
    }

    void a_trickling_server_meets_the_deadline()
    {
        // One byte at a time keeps the transfer timeout from ever running out; here it is off
        // altogether, so only the deadline can end the check.
        QCOMPARE(window->update_check().deadline_ms(), 20000);
        window->update_check().set_transfer_timeout_ms(0);
        window->update_check().set_deadline_ms(1500);
        // The body is 17 bytes of JSON plus 200 spaces, 217 bytes in all. At 50 ms a byte that
        // takes about 10.9 s, far past the 1500 ms deadline.
        server->response = ok_json("{\"latest\": \"9.0\"}" + QByteArray(200, ' '));
        server->trickle_ms = 50;
        QElapsedTimer clock;
        clock.start();
        check_and_wait();
        verify_idle();
        // A coarse timer may fire up to 5 % early; the body alone would take over 10 s.
        QVERIFY2(clock.elapsed() >= 1400, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(prompter->texts(),
                 QStringList { QStringLiteral(
                         "Update check failed: the server did not answer in time.") });
    }

    void shown_notes_are_bounded_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("shown");
        const QString two_thousand(MAX_SHOWN_NOTES, QLatin1Char('n'));
        QTest::newRow("short") << "Faster export."
                               << "Faster export.";
        QTest::newRow("exactly the limit") << two_thousand << two_thousand;
        // One character over the limit cuts the text to the limit and adds an ellipsis; exactly
        // the limit leaves it unchanged.
        QTest::newRow("one more") << two_thousand + "x" << two_thousand + QChar(0x2026);
        // A character outside the BMP at the cut is not split in half.
        const QString emoji = QStringLiteral("\U0001F680");
        // The emoji takes two UTF-16 units, at the last allowed index and the first index past the
        // limit. A cut at the limit would split it, so the whole pair is dropped and limit - 1
        // characters plus the ellipsis remain.
        const QString before_cut(MAX_SHOWN_NOTES - 1, QLatin1Char('n'));
        QTest::newRow("surrogate pair at the cut")
                << before_cut + emoji + "tail" << before_cut + QChar(0x2026);
    }

    void shown_notes_are_bounded()
    {
        QFETCH(QString, notes);
        QFETCH(QString, shown);
        QCOMPARE(shown_notes(notes), shown);
    }

    void long_notes_are_cut_in_the_message()
    {
        ShownBox shown;
        answer_box(&shown, QStringLiteral("OK"));
        // 500 KiB of notes must still give a box whose text is just the headline plus the bounded
        // notes, under the limit plus 100 characters.
        const QByteArray notes(500 * 1024, 'n');
        server->response = ok_json("{\"latest\": \"9.0\", \"notes\": \"" + notes + "\"}");
        check_and_wait();
        QCOMPARE(shown.title, QStringLiteral("Update Available"));
        QVERIFY2(shown.text.size() < MAX_SHOWN_NOTES + 100,
                 qPrintable(QString::number(shown.text.size())));
        QVERIFY(shown.text.endsWith(QChar(0x2026)));
    }

    void an_oversized_reply_is_cut_off_data()
    {
        QTest::addColumn<bool>("with_length");
        QTest::newRow("announced length") << true;
        QTest::newRow("length unknown") << false;
    }

    void an_oversized_reply_is_cut_off()
    {
        QFETCH(bool, with_length);
        // The cap is 1 MiB, and the body is a valid document padded with 2 MiB of spaces. Both
        // with and without Content-Length, the outcome is the invalid-JSON message and no update
        // box, so the oversized reply is never accepted as the document.
        QCOMPARE(window->update_check().max_reply_bytes(), qint64(1024 * 1024));
        // A valid document padded with spaces past 1 MiB: only its size is wrong.
        QByteArray body = "{\"latest\": \"9.0\"}";
        body += QByteArray(2 * 1024 * 1024, ' ');
        server->response = http_response("200 OK", body, with_length);
        check_and_wait();
        verify_idle();
        QVERIFY(prompter->dialog_titles.isEmpty());
        QCOMPARE(prompter->texts(),
                 QStringList { QStringLiteral("Update check failed: invalid JSON response.") });
    }
};

TARVOLIN_TEST_MAIN(UpdateCheckTest)
#include "tst_update_check.moc"
