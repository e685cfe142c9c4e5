#pragma once
// The sky chart's deep-sky objects: one scene item that draws every object brighter than a limit
// with the usual symbol of its family, at its true size once that is larger than the symbol, and
// names the Messier and the brighter objects where their names fit. One item instead of one per
// object: the symbols change size with the zoom at no cost of rebuilding, and thousands of items
// would slow the scene's indexing of every other item.

#include "catalogue/deep_sky.hpp"

#include <QGraphicsItem>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

class DeepSkyLayer : public QGraphicsItem {
public:
    /// One object as the chart places it, projected once.
    struct Symbol {
        QPointF at; ///< scene units
        catalogue::DeepSkyFamily family = catalogue::DeepSkyFamily::Other;
        /// Extent in scene units along right ascension and declination (0 when the catalogue
        /// gives no size): the axes stretched by 1/cos(declination) along right ascension, as
        /// the chart's plate carrée stretches the sky there.
        double width_units = 0.0;
        double height_units = 0.0;
        std::optional<double> magnitude;
        bool messier = false;
        double major_arcmin = 0.0; ///< 0 when unknown
        QString label;             ///< "M 31", "NGC 7000"
        std::size_t object = 0;    ///< index of the object in the view's list
    };

    /// The symbols, shared with the view that made them.
    explicit DeepSkyLayer(std::shared_ptr<const std::vector<Symbol>> symbols);

    /// Whether an object is drawn under a magnitude limit: its magnitude at most the limit; one
    /// without a magnitude when it is a Messier object, or spans at least a degree on a chart
    /// that goes to magnitude 9 or fainter.
    static bool shown(const Symbol& s, double magnitude_limit);
    /// The symbol's size in pixels along right ascension and declination at a zoom (pixels per
    /// scene unit): the fixed symbol, or the object's own size when that is larger.
    static QSizeF size_px(const Symbol& s, double px_per_unit);
    /// Diameter of the fixed symbol, pixels.
    static constexpr double SYMBOL_PX = 9.0;

    void set_magnitude_limit(double limit);
    double magnitude_limit() const { return magnitude_limit_; }
    /// The limit the layer draws to at a zoom (pixels per scene unit): the limit set, or a
    /// brighter one while the zoom is too small for so many symbols (magnitude 8 at one pixel
    /// per unit, one fainter for each doubling).
    double limit_at(double px_per_unit) const;
    void set_labels(bool on);

    /// The object drawn at the zoom px_per_unit whose symbol centre is nearest a scene point,
    /// within radius_px pixels of it (and the fixed symbol's radius); none when none is.
    std::optional<std::size_t> nearest(QPointF scene_point, double px_per_unit,
                                       double radius_px) const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    std::shared_ptr<const std::vector<Symbol>> symbols_;
    QRectF bounds_;
    double magnitude_limit_ = 10.0;
    bool labels_ = true;
};
