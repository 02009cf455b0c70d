// A product's output presets: one composite, every preset's file made from it.

#include "export/mockup_render.h"
#include "export/preset_geometry.h"
#include "imaging/outputs.h"
#include "model/whole_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <stdexcept>

namespace mockup {

namespace {

// Renders every output preset of one product from a single composite. The photo is checked and the
// presets' names are matched first, then each preset's geometry is computed and one of them is
// chosen as the size the composite is rendered at. The composite and the resized pictures are kept
// in a map keyed by the preset that made them. Steps follow preset_geometry::making_order, and
// each one drops the pictures no later step needs. Each file goes either to a caller-supplied
// writer as one byte buffer, or is streamed into a WholeFileWriter and committed.
QString tr_export(const char *text)
{
    return QCoreApplication::translate("export", text);
}

// Every error path in render_preset_files ends here, so any failure reaches the caller as a
// std::runtime_error carrying the translated message.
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
    // Reached only when the enum holds a value outside its four enumerators; such a value is
    // written as JPEG.
    return imaging::OutputFormat::Jpeg;
}

} // namespace

// Returns each written path at its preset's index. When `write` is set, it receives the encoded
// bytes instead of a file being written here.
QStringList render_preset_files(const Job &job, const FileWriter &write)
{
    // The photo first: one that cannot be read was given no names, and says why here.
    QString error;
    const std::optional<QSize> photo
            = imaging::accepted_dimensions(job.shirt_path, imaging::Role::Photo, &error);
    if (!photo)
        fail(error);
    // preset_names is read by the same index as presets, so both lists must be non-empty and of
    // equal length.
    if (job.presets.isEmpty() || job.presets.size() != job.preset_names.size())
        fail(tr_export("The output presets of %1 are not named.").arg(job.shirt_path));
    QList<preset_geometry::Geometry> geometries;
    for (const OutputPreset &preset : job.presets)
        geometries.append(preset_geometry::of(preset, *photo, job.scale));
    const int source = preset_geometry::source_of(geometries);

    Job composite_job = job;
    // The composite is rendered at the chosen geometry's scale and mockup size, not at the job's
    // own scale.
    composite_job.scale = geometries.at(source).scale;
    composite_job.base_size = geometries.at(source).mockup;
    if (!imaging::size_is_acceptable(composite_job.base_size.width(),
                                     composite_job.base_size.height()))
        fail(imaging::output_too_large_message(composite_job.base_size));
    // Largest first, each made, written and let go as soon as nothing later is made from it, so
    // that the composite is gone before the smaller files are encoded.
    const QList<preset_geometry::Making> steps = preset_geometry::making_order(geometries);
    // The pictures made so far, by the preset that made them (-1: the composite).
    QHash<int, imaging::Image> made { { -1, render_output_composite(composite_job) } };
    // Sized up front because steps run in making order, not in preset order.
    QStringList paths(job.presets.size());
    const QDir folder(job.output_dir);
    for (int k = 0; k < steps.size(); ++k) {
        const int i = steps.at(k).preset;
        const QSize size = geometries.at(i).mockup;
        imaging::Image picture = made.value(steps.at(k).from);
        if (picture.size() != size) {
            picture = imaging::resize_for_outputs(picture, size.width(), size.height());
            if (picture.is_null())
                fail(tr_export("The mockup of %1 could not be brought to the size of the preset "
                               "%2 (out of memory?).")
                             .arg(job.shirt_path, job.presets.at(i).name));
            made.insert(i, picture);
        }
        // Let go of every picture no later step is made from.
        for (auto it = made.begin(); it != made.end();) {
            const int maker = it.key();
            // A picture is kept only while some later step names it as `from`. For example, with
            // steps A (from -1) and then B (from A), the composite (-1) is erased after A, before
            // B is encoded.
            const bool needed = std::any_of(
                    steps.begin() + k + 1, steps.end(),
                    [maker](const preset_geometry::Making &later) { return later.from == maker; });
            // erase() returns the next iterator, so the loop must not advance it again.
            it = needed ? std::next(it) : made.erase(it);
        }
        const OutputPreset &preset = job.presets.at(i);
        const QString path = folder.filePath(job.preset_names.at(i));
        // The parent folder is created only when it is not already a directory; a message from
        // make_folder aborts the export.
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
        // With a caller writer, the whole encoding is buffered in memory and handed over in one
        // call.
        if (write) {
            QByteArray bytes;
            const imaging::ByteSink append = [&bytes](const char *data, qint64 length) {
                bytes.append(data, qsizetype(length));
                // Appending to the buffer is always reported as a success, so only the encoder
                // itself can fail here.
                return true;
            };
            if (!imaging::write_output(picture, file_form, append, shown, &error))
                fail(error);
            if (const std::optional<QString> problem = write(path, bytes))
                fail(*problem);
        } else {
            WholeFileWriter file(path, tr_export("output folder"));
            const bool written = imaging::write_output(
                    picture, file_form,
                    [&file](const char *data, qint64 length) { return file.write(data, length); },
                    shown, &error);
            if (!written) {
                // A failure reported by the file writer takes the place of the encoder's message,
                // and the file is cancelled rather than committed.
                if (const std::optional<QString> problem = file.failure())
                    error = *problem;
                file.cancel();
                fail(error);
            }
            // Committing can still fail after a successful encode, and that message aborts as
            // well.
            if (const std::optional<QString> problem = file.commit())
                fail(*problem);
        }
        // A path is recorded only after its file has been fully written.
        paths[i] = path;
    }
    return paths;
}

} // namespace mockup
