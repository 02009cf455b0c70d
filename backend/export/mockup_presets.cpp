// A product's output presets: one composite, every preset's file made from it.

#include "export/mockup_render.h"
#include "export/preset_geometry.h"
#include "imaging/outputs.h"
#include "model/whole_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace mockup {

namespace {

QString tr_export(const char *text)
{
    return QCoreApplication::translate("export", text);
}

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

imaging::OutputFormat format_of(OutputPreset::Format format)
{
    switch (format) {
    case OutputPreset::Format::Jpeg: return imaging::OutputFormat::Jpeg;
    case OutputPreset::Format::Png: return imaging::OutputFormat::Png;
    case OutputPreset::Format::Webp: return imaging::OutputFormat::Webp;
    case OutputPreset::Format::Avif: return imaging::OutputFormat::Avif;
    }
    return imaging::OutputFormat::Jpeg;
}

// A reduction is made from the smallest picture already made that is at least this many times
// larger each way. libvips' Lanczos reduction costs about the same per output pixel from a factor
// of 1 to 3 (26 to 43 ms a megapixel, measured on a 4000 x 5000 photo; 26 at exactly 2) and more
// from 4 on (50 at 4, 66 at 5), as its filter widens with the factor: a small preset is therefore
// made from a larger preset twice its size or more (an exact Lanczos step of 2 to 4) rather than
// from the whole composite, and never from a picture only a little larger, which saves nothing
// and would resample it twice.
constexpr int STEP = 2;

} // namespace

QStringList render_preset_files(const Job &job, const FileWriter &write)
{
    // The photo first: one that cannot be read was given no names, and says why here.
    QString error;
    const std::optional<QSize> photo
            = imaging::accepted_dimensions(job.shirt_path, imaging::Role::Photo, &error);
    if (!photo)
        fail(error);
    if (job.presets.isEmpty() || job.presets.size() != job.preset_names.size())
        fail(tr_export("The output presets of %1 are not named.").arg(job.shirt_path));
    QList<preset_geometry::Geometry> geometries;
    for (const OutputPreset &preset : job.presets)
        geometries.append(preset_geometry::of(preset, *photo, job.scale));
    const int source = preset_geometry::source_of(geometries);

    Job composite_job = job;
    composite_job.scale = geometries.at(source).scale;
    composite_job.base_size = geometries.at(source).mockup;
    if (!imaging::size_is_acceptable(composite_job.base_size.width(),
                                     composite_job.base_size.height()))
        fail(imaging::output_too_large_message(composite_job.base_size));
    const imaging::Image composite = render_output_composite(composite_job);

    // Largest first, each from the smallest picture already made that is large enough.
    QList<int> order(job.presets.size());
    std::iota(order.begin(), order.end(), 0);
    const auto area = [&](int i) {
        return qint64(geometries.at(i).mockup.width()) * geometries.at(i).mockup.height();
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return area(a) > area(b); });
    QList<imaging::Image> pictures(job.presets.size());
    QList<imaging::Image> made { composite };
    for (const int i : order) {
        const QSize size = geometries.at(i).mockup;
        imaging::Image from = composite;
        for (const imaging::Image &candidate : made) {
            if (candidate.size() == size) {
                from = candidate;
                break;
            }
            if (candidate.width() >= STEP * size.width()
                && candidate.height() >= STEP * size.height()
                && qint64(candidate.width()) * candidate.height()
                        < qint64(from.width()) * from.height())
                from = candidate;
        }
        pictures[i]
                = from.size() == size ? from : imaging::resize(from, size.width(), size.height());
        if (pictures.at(i).is_null())
            fail(tr_export("The mockup of %1 could not be brought to the size of the preset %2 "
                           "(out of memory?).")
                         .arg(job.shirt_path, job.presets.at(i).name));
        if (pictures.at(i).size() != from.size())
            made.append(pictures.at(i));
    }

    QStringList paths;
    const QDir folder(job.output_dir);
    for (int i = 0; i < job.presets.size(); ++i) {
        const OutputPreset &preset = job.presets.at(i);
        const QString path = folder.filePath(job.preset_names.at(i));
        if (const QString parent = QFileInfo(path).path(); !QFileInfo(parent).isDir())
            if (const std::optional<QString> problem = make_folder(parent))
                fail(*problem);
        imaging::OutputFile file_form;
        file_form.format = format_of(preset.format);
        file_form.canvas = geometries.at(i).canvas;
        file_form.offset = geometries.at(i).offset;
        file_form.quality = preset.quality;
        file_form.background = preset.background;
        file_form.keep_alpha = preset.keep_transparency;
        file_form.dpi = preset.dpi;
        const QString shown = QFileInfo(path).fileName();
        if (write) {
            QByteArray bytes;
            const imaging::ByteSink append = [&bytes](const char *data, qint64 length) {
                bytes.append(data, qsizetype(length));
                return true;
            };
            if (!imaging::write_output(pictures.at(i), file_form, append, shown, &error))
                fail(error);
            if (const std::optional<QString> problem = write(path, bytes))
                fail(*problem);
        } else {
            WholeFileWriter file(path, tr_export("output folder"));
            const bool written = imaging::write_output(
                    pictures.at(i), file_form,
                    [&file](const char *data, qint64 length) { return file.write(data, length); },
                    shown, &error);
            if (!written) {
                if (const std::optional<QString> problem = file.failure())
                    error = *problem;
                file.cancel();
                fail(error);
            }
            if (const std::optional<QString> problem = file.commit())
                fail(*problem);
        }
        paths.append(path);
        pictures[i] = {}; // let go as soon as it is written
    }
    return paths;
}

} // namespace mockup
