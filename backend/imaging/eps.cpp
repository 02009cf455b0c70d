#include "imaging/eps.h"

#include "imaging/readable_file.h"
#include "imaging/vips_image.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cmath>

#ifdef Q_OS_UNIX
#    include <csignal>
#    include <sys/resource.h>
#endif

namespace imaging::detail {

namespace {

// A resolution past this makes Ghostscript's fixed-point coordinates overflow on ordinary
// artwork; a logo whose box is under about 15 points stays smaller than asked rather than fail.
constexpr double EPS_MAX_DPI = 9600.0;
// Coordinates beyond this (about 350 m) come from a broken or hostile header.
constexpr double EPS_MAX_COORDINATE = 1e6;
// How much of the PostScript is searched for the bounding box: the header at the start, or the
// trailer at the end for "(atend)".
constexpr qint64 EPS_SCAN_BYTES = 1 << 20;
// A page used when the file gives no usable bounding box: US Letter, like Ghostscript's default.
const QRectF EPS_FALLBACK_PAGE(0, 0, 612, 792);

// The first bytes of a binary EPS, one with a TIFF or WMF preview ahead of the PostScript.
const QByteArray DOS_EPS_MAGIC("\xC5\xD0\xD3\xC6", 4);

// The PostScript part of the file: all of it, or the section a binary EPS header points at.
struct Section
{
    qint64 offset = 0;
    qint64 length = 0;
};

std::optional<Section> postscript_section(QFile &file)
{
    const QByteArray head = file.read(30);
    if (head.startsWith("%!"))
        return Section { 0, file.size() };
    if (head.size() >= 12 && head.startsWith(DOS_EPS_MAGIC)) {
        const auto *bytes = reinterpret_cast<const uchar *>(head.constData());
        const qint64 offset = qFromLittleEndian<quint32>(bytes + 4);
        const qint64 length = qFromLittleEndian<quint32>(bytes + 8);
        if (offset >= 12 && length > 0 && offset + length <= file.size())
            return Section { offset, length };
    }
    return std::nullopt;
}

// The start and the end of the PostScript, enough to hold its comment header and trailer.
QByteArray postscript_comments(const QString &path)
{
    if (unreadable_reason(path))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const auto section = postscript_section(file);
    if (!section)
        return {};
    file.seek(section->offset);
    QByteArray text = file.read(std::min(section->length, EPS_SCAN_BYTES));
    if (section->length > EPS_SCAN_BYTES) {
        file.seek(section->offset + section->length - EPS_SCAN_BYTES);
        text += '\n';
        text += file.read(EPS_SCAN_BYTES);
    }
    return text;
}

std::optional<QRectF> parse_box(const QByteArray &values)
{
    const QList<QByteArray> parts = values.simplified().split(' ');
    if (parts.size() != 4)
        return std::nullopt;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].toDouble(&ok);
        if (!ok || !std::isfinite(v[i]) || std::abs(v[i]) > EPS_MAX_COORDINATE)
            return std::nullopt;
    }
    if (v[2] <= v[0] || v[3] <= v[1])
        return std::nullopt;
    return QRectF(QPointF(v[0], v[1]), QPointF(v[2], v[3]));
}

QString ghostscript_program(const QString &name)
{
    if (QFileInfo(name).isAbsolute()) {
        const QFileInfo info(name);
        return info.isFile() && info.isExecutable() ? name : QString();
    }
    return QStandardPaths::findExecutable(name);
}

// The line of Ghostscript's output that says what went wrong, if one does. The rest of what it
// prints on failure is a dump of its operand stack ("0.00899944 0 --nostringval--"), which
// tells a user nothing.
QString ghostscript_reason(const QByteArray &output)
{
    const QList<QByteArray> lines = output.split('\n');
    for (const QByteArray &line : lines) {
        if (line.contains("Error:") || line.contains("Unrecoverable error"))
            return QString::fromLatin1(line.trimmed().left(200));
    }
    return {};
}

// Total size of the files in the run's folder: a file may write to names of its own there.
qint64 folder_bytes(const QString &folder)
{
    qint64 total = 0;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System
                                                           | QDir::NoDotAndDotDot);
    for (const QFileInfo &file : files)
        total += file.size();
    return total;
}

qint64 input_bytes(const QString &path)
{
    return QFileInfo(path).size();
}

QRectF page_box(const QString &path)
{
    return bounding_box(postscript_comments(path)).value_or(EPS_FALLBACK_PAGE);
}

} // namespace

bool looks_like_postscript(const QString &path)
{
    if (unreadable_reason(path))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4);
    return head.startsWith("%!PS") || head.startsWith(DOS_EPS_MAGIC);
}

std::optional<QRectF> bounding_box(const QByteArray &postscript)
{
    std::optional<QRectF> plain;
    std::optional<QRectF> high_resolution;
    qsizetype start = 0;
    while (start < postscript.size() && !(plain && high_resolution)) {
        qsizetype end = start;
        while (end < postscript.size() && postscript[end] != '\n' && postscript[end] != '\r')
            ++end;
        const QByteArray line = postscript.mid(start, end - start);
        start = end + 1;
        // "(atend)" and unparsable values fail parse_box and leave the search going.
        if (!high_resolution && line.startsWith("%%HiResBoundingBox:"))
            high_resolution = parse_box(line.mid(19));
        else if (!plain && line.startsWith("%%BoundingBox:"))
            plain = parse_box(line.mid(14));
    }
    return high_resolution ? high_resolution : plain;
}

EpsRaster eps_raster(const QRectF &box, int longer_side)
{
    const int wanted = std::clamp(longer_side, 1, EPS_MAX_SIDE);
    const double longer_points = std::max(box.width(), box.height());
    double dpi = std::min(wanted * 72.0 / longer_points, EPS_MAX_DPI);
    // Within a logo's cap on pixels too: a square page at the longest side would have 144
    // megapixels. A hair under, so that rounding up cannot step over it.
    const double area = (box.width() * dpi / 72.0) * (box.height() * dpi / 72.0);
    if (area > double(LOGO_MAX_PIXELS))
        dpi *= std::sqrt(double(LOGO_MAX_PIXELS) / area) * (1.0 - 1e-9);
    const auto pixels = [dpi](double points) {
        const double exact = points * dpi / 72.0;
        // A hair of tolerance so that 2000.0000001 does not become 2001.
        return int(std::clamp(std::ceil(exact - 1e-6), 1.0, double(EPS_MAX_SIDE)));
    };
    return { QSize(pixels(box.width()), pixels(box.height())), dpi };
}

std::optional<QSize> eps_dimensions(const QString &path, QString * /*error*/)
{
    return eps_raster(page_box(path), DecodeOptions {}.eps_min_longer_side).size;
}

std::optional<Image> render_eps(const QString &path, QString *error, const DecodeOptions &options)
{
    if (const auto reason = unreadable_reason(path))
        return failure<Image>(
                error,
                with_detail(tr_imaging("The image file could not be read: %1").arg(path), *reason));
    const QString gs = ghostscript_program(options.ghostscript);
    if (gs.isEmpty()) {
        return failure<Image>(error,
                              tr_imaging("EPS files are opened with Ghostscript (the gs program), "
                                         "which was not found: %1")
                                      .arg(path));
    }

    const QRectF box = page_box(path);
    const EpsRaster raster = eps_raster(box, options.eps_min_longer_side);

    // Even under -dSAFER a PostScript program may read and write inside the temporary folder, so
    // each run gets an empty one of its own that goes away with everything in it.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tarvolin-eps-XXXXXX"));
    if (!folder.isValid()) {
        return failure<Image>(error,
                              tr_imaging("No temporary folder could be made to render the EPS "
                                         "file: %1 (%2)")
                                      .arg(path, folder.errorString()));
    }
    const QString input = folder.filePath(QStringLiteral("logo.eps"));
    const QString png_path = folder.filePath(QStringLiteral("logo.png"));
    if (!QFile::copy(path, input))
        return failure<Image>(error, tr_imaging("The image file could not be read: %1").arg(path));

    // The page is fixed to the raster size (-g with FIXEDMEDIA, FIXEDRESOLUTION) so that the
    // file cannot ask for a larger page or resolution; the Install procedure moves the bounding
    // box's corner to the page origin, as -dEPSCrop would.
    const QString install = QStringLiteral("<</Install {%1 %2 translate}>> setpagedevice")
                                    .arg(QString::number(-box.left(), 'f', 4),
                                         QString::number(-box.top(), 'f', 4));
    const QStringList arguments {
        QStringLiteral("-q"),
        QStringLiteral("-dSAFER"),
        QStringLiteral("-dBATCH"),
        QStringLiteral("-dNOPAUSE"),
        QStringLiteral("-dNOPROMPT"),
        QStringLiteral("-sDEVICE=pngalpha"),
        QStringLiteral("-r%1").arg(QString::number(raster.dpi, 'f', 4)),
        QStringLiteral("-g%1x%2").arg(raster.size.width()).arg(raster.size.height()),
        QStringLiteral("-dFIXEDMEDIA"),
        QStringLiteral("-dFIXEDRESOLUTION"),
        QStringLiteral("-dTextAlphaBits=4"),
        QStringLiteral("-dGraphicsAlphaBits=4"),
        QStringLiteral("-sOutputFile=logo.png"),
        QStringLiteral("-c"),
        install,
        QStringLiteral("-f"),
        QStringLiteral("logo.eps"),
    };

    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    environment.insert(QStringLiteral("HOME"), folder.path());
    environment.insert(QStringLiteral("TMPDIR"), folder.path());
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));

    QProcess process;
    process.setProgram(gs);
    process.setArguments(arguments);
    process.setWorkingDirectory(folder.path());
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::MergedChannels);
#ifdef Q_OS_UNIX
    // Set in the child before gs starts, so a file can take neither the disk nor the memory.
    // Between fork and exec only async-signal-safe calls are allowed.
    // The defaults: gs writes one PNG of at most LOGO_MAX_PIXELS (under 200 MB even
    // uncompressed), so a file that writes more is writing without end; it needs far less memory
    // than it is given, which leaves room for large artwork and stops one that allocates without
    // end.
    const rlimit file_size { rlim_t(options.eps_max_file_bytes),
                             rlim_t(options.eps_max_file_bytes) };
    const rlimit address_space { rlim_t(options.eps_max_memory_bytes),
                                 rlim_t(options.eps_max_memory_bytes) };
    process.setChildProcessModifier([file_size, address_space] {
        setrlimit(RLIMIT_FSIZE, &file_size);
        setrlimit(RLIMIT_AS, &address_space);
        // A write past the file limit then fails with an error gs reports, instead of a signal.
        std::signal(SIGXFSZ, SIG_IGN);
    });
#endif
    process.start();
    if (!process.waitForStarted(5000)) {
        return failure<Image>(error,
                              tr_imaging("Ghostscript (the gs program) could not be started to "
                                         "open the EPS file: %1 (%2)")
                                      .arg(path, process.errorString()));
    }

    // Output is read as it comes and only its end kept, so a file that prints without end
    // neither blocks on a full pipe nor fills memory.
    QByteArray log;
    QElapsedTimer clock;
    clock.start();
    bool timed_out = false;
    bool too_much = false;
    while (process.state() != QProcess::NotRunning) {
        process.waitForFinished(50);
        log += process.readAll();
        if (log.size() > 8192)
            log = log.right(4096);
        if (process.state() == QProcess::NotRunning)
            break;
        // Each file is held to the limit by the child's rlimit; many files are held here.
        too_much = folder_bytes(folder.path()) > options.eps_max_file_bytes + input_bytes(path);
        timed_out = clock.elapsed() > options.eps_timeout_ms;
        if (too_much || timed_out || (options.stop && options.stop->load())) {
            process.kill();
            process.waitForFinished(5000);
            break;
        }
    }
    log += process.readAll();

    // Out of memory shows as a VMerror; out of file size as a failed write (or, were the signal
    // not ignored, a kill) with the file at the limit.
    too_much = too_much || log.contains("VMerror") || log.contains("VMError")
            || QFileInfo(png_path).size() >= options.eps_max_file_bytes
            || folder_bytes(folder.path()) > options.eps_max_file_bytes + input_bytes(path);
    if (too_much) {
        return failure<Image>(error,
                              tr_imaging("The EPS file could not be rendered: it used too much "
                                         "memory or disk: %1")
                                      .arg(path));
    }
    if (timed_out) {
        return failure<Image>(
                error,
                tr_imaging("The EPS file took too long to render and was stopped: %1").arg(path));
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        return failure<Image>(error,
                              tr_imaging("The EPS file could not be rendered: Ghostscript stopped "
                                         "unexpectedly: %1")
                                      .arg(path));
    }
    if (process.exitCode() != 0) {
        return failure<Image>(
                error,
                with_detail(tr_imaging("The EPS file could not be rendered: Ghostscript found an "
                                       "error in it: %1")
                                    .arg(path),
                            ghostscript_reason(log)));
    }
    if (!QFileInfo::exists(png_path)) {
        return failure<Image>(
                error,
                tr_imaging("The EPS file could not be rendered: it drew no page: %1").arg(path));
    }

    QString inner;
    auto image = decode_file(png_path, &inner, true, Role::Logo);
    if (!image) {
        return failure<Image>(
                error,
                with_detail(tr_imaging("The EPS file could not be rendered: %1").arg(path), inner));
    }
    return image;
}

} // namespace imaging::detail
