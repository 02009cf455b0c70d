#pragma once

// The logo variant each box on the canvas shows: for a box whose logo has variants, the one the
// export will print (export/variant_choice.h), chosen on a worker thread of its own a moment after
// the canvas settles, and kept per box (its product, place, size, turn, logo, pin and the logo's
// variants): a box is chosen for again only when one of those changes. A box whose variant hardly
// reads on the garment carries a warning with the measured share.

#include "export/variant_choice.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

#include <memory>

class PlacementEditor;
class ResizableRectItem;

class VariantPreview : public QObject
{
    Q_OBJECT
public:
    explicit VariantPreview(PlacementEditor &editor);
    ~VariantPreview() override;

    // The canvas or the logos' variants changed: boxes are looked at `delay_ms` later.
    void canvas_changed();
    // Looks at every box now: known choices are shown at once, the others asked of the worker.
    void refresh_now();
    // The choice shown on `box`, when its logo has variants and the choice is known.
    [[nodiscard]] std::optional<variant_choice::BoxVariant>
    choice_of(const ResizableRectItem &box) const;
    // The low-contrast warnings of the boxes of `product`: the canvas's for the product shown;
    // for another, those of its stored boxes whose choice is known, the others asked of the
    // worker (choices_changed() says when they arrive), so a badge warns for products never shown.
    [[nodiscard]] QStringList low_contrast_of(const QString &product) const;
    // Whether choices are waiting or being made.
    [[nodiscard]] bool busy() const;
    // Runs the event loop until nothing waits; whether that happened within `timeout_ms`.
    bool wait_until_idle(int timeout_ms = 30000);
    // How many choices the worker has made: the cache's test.
    [[nodiscard]] int made() const { return made_; }

    int delay_ms = 80;

Q_SIGNALS:
    // Choices arrived: the panel and the badges may show others.
    void choices_changed();

private:
    struct PhotoMemo;
    struct Request
    {
        QString key;
        PlacementData box;
    };
    [[nodiscard]] QString key_of(const PlacementData &box) const;
    [[nodiscard]] QString key_of(const PlacementData &box, const QString &product) const;
    // Asks the worker for `wanted` on the photo `product`.
    void ask(const QString &product, const QList<Request> &wanted);
    // Asks for the choices of products not shown that low_contrast_of() was asked about.
    void survey();
    // Shows the known choices on the canvas's boxes; whether anything shown changed (then
    // choices_changed() was sent).
    bool show_on_boxes();
    void deliver(const QHash<QString, variant_choice::BoxVariant> &chosen);

    PlacementEditor &editor_;
    QTimer timer_;
    QThreadPool worker_; // one thread, its own: nothing of Qt's global pool outlives the window
    QHash<QString, variant_choice::BoxVariant> cache_;
    QSet<QString> asked_;
    QHash<QString, QStringList> low_contrast_;
    // Products not shown whose boxes' choices are wanted (by their badges), and the timer that
    // asks for them after painting.
    mutable QSet<QString> to_survey_;
    mutable QTimer survey_timer_;
    std::shared_ptr<variant_choice::LogoSamples> logos_
            = std::make_shared<variant_choice::LogoSamples>();
    std::shared_ptr<PhotoMemo> photos_;
    int running_ = 0;
    int made_ = 0;
};
