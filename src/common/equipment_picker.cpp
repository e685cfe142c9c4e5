#include "common/equipment_picker.hpp"

#include <QComboBox>
#include <QFormLayout>
#include <QStringList>

namespace {

using namespace observations;

QString fixed(double v, int decimals) {
    return QString::number(v, 'f', decimals);
}

// A magnification as observers write it: whole above 10×, one decimal below.
QString times(double m) {
    return fixed(m, m < 10.0 ? 1 : 0) + QStringLiteral("×");
}

QString name_of(const std::string& name) {
    return QString::fromStdString(name);
}

void add_none(QComboBox* cb) {
    cb->addItem(QStringLiteral("— Ninguno —"), QVariant());
}

std::optional<long long> id_in(const QComboBox* cb) {
    const QVariant v = cb->currentData();
    return v.isValid() ? std::optional<long long>(v.toLongLong()) : std::nullopt;
}

void select(QComboBox* cb, const QVariant& data) {
    const int at = data.isValid() ? cb->findData(data) : 0;
    cb->setCurrentIndex(at >= 0 ? at : 0);
}

QVariant data_of(const std::optional<long long>& id) {
    return id ? QVariant(*id) : QVariant();
}

// The telescope list holds telescopes and binoculars: binoculars' ids are stored negated.
QVariant scope_data(const Combination& c) {
    if (c.telescope_id) {
        return QVariant(*c.telescope_id);
    }
    if (c.binocular_id) {
        return QVariant(-*c.binocular_id);
    }
    return {};
}

} // namespace

EquipmentPicker::EquipmentPicker(bool with_formula, QWidget* parent) : QWidget(parent) {
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    auto make = [this, form](const char* name, const char* label) {
        auto* cb = new QComboBox(this);
        cb->setObjectName(QString::fromLatin1(name));
        cb->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        cb->setMinimumContentsLength(24);
        form->addRow(QString::fromUtf8(label), cb);
        connect(cb, &QComboBox::currentIndexChanged, this, [this] {
            if (!filling_) {
                emit changed();
            }
        });
        return cb;
    };
    cb_telescope = make("cb_telescope", "Telescopio:");
    cb_eyepiece = make("cb_eyepiece", "Ocular:");
    cb_lens = make("cb_lens", "Barlow/reductor:");
    cb_filter = make("cb_filter", "Filtro:");
    cb_camera = make("cb_camera", "Cámara:");
    if (with_formula) {
        cb_formula = make("cb_formula", "Magnitud límite:");
        // The formula is named whole: it is the point of the choice.
        cb_formula->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        for (auto f :
             {LimitingMagnitudeFormula::pupil_ratio, LimitingMagnitudeFormula::jbaa_1997}) {
            cb_formula->addItem(QString::fromStdString(formula_name(f)),
                                QString::fromStdString(formula_key(f)));
        }
        // The dark theme's style sheet widens the arrow beyond what the box's own size hint counts.
        cb_formula->setMinimumWidth(
            cb_formula->sizeHint().width() +
            cb_formula->fontMetrics().horizontalAdvance(QStringLiteral("MM")));
    }
    fill();
}

void EquipmentPicker::fill() {
    const Combination keep = combination();
    filling_ = true;
    for (QComboBox* cb : {cb_telescope, cb_eyepiece, cb_lens, cb_filter, cb_camera}) {
        cb->clear();
        add_none(cb);
    }
    for (const Telescope& t : inventory_.telescopes) {
        cb_telescope->addItem(QStringLiteral("%1 (%2 mm f/%3)")
                                  .arg(name_of(t.name), fixed(t.aperture_mm, 0),
                                       fixed(t.focal_length_mm / t.aperture_mm, 1)),
                              QVariant(t.id));
    }
    for (const Binocular& b : inventory_.binoculars) {
        cb_telescope->addItem(
            QStringLiteral("Prismáticos %1 (%2×%3)")
                .arg(name_of(b.name), fixed(b.magnification, 0), fixed(b.aperture_mm, 0)),
            QVariant(-b.id));
    }
    for (const Eyepiece& e : inventory_.eyepieces) {
        const QString focal = e.max_focal_length_mm
                                  ? fixed(e.focal_length_mm, 0) + QStringLiteral("–") +
                                        fixed(*e.max_focal_length_mm, 0)
                                  : QString::number(e.focal_length_mm);
        cb_eyepiece->addItem(QStringLiteral("%1 (%2 mm, %3°)")
                                 .arg(name_of(e.name), focal, QString::number(e.apparent_fov_deg)),
                             QVariant(e.id));
    }
    for (const Lens& l : inventory_.lenses) {
        cb_lens->addItem(QStringLiteral("%1 (%2×)").arg(name_of(l.name), QString::number(l.factor)),
                         QVariant(l.id));
    }
    for (const Filter& f : inventory_.filters) {
        cb_filter->addItem(QStringLiteral("%1 (%2)").arg(name_of(f.name), name_of(f.kind)),
                           QVariant(f.id));
    }
    for (const Camera& c : inventory_.cameras) {
        cb_camera->addItem(QStringLiteral("%1 (%2×%3 mm)")
                               .arg(name_of(c.name), QString::number(c.sensor_width_mm),
                                    QString::number(c.sensor_height_mm)),
                           QVariant(c.id));
    }
    set_combination(keep);
    filling_ = false;
}

void EquipmentPicker::set_inventory(const Inventory& inventory) {
    const Combination before = combination();
    inventory_ = inventory;
    fill();
    if (combination() != before) {
        emit changed();
    }
}

Combination EquipmentPicker::combination() const {
    Combination c;
    if (const auto scope = id_in(cb_telescope)) {
        if (*scope < 0) {
            c.binocular_id = -*scope;
        } else {
            c.telescope_id = *scope;
        }
    }
    // What goes on a telescope goes with a telescope only.
    if (c.telescope_id) {
        c.eyepiece_id = id_in(cb_eyepiece);
        c.lens_id = id_in(cb_lens);
        c.camera_id = id_in(cb_camera);
    }
    c.filter_id = id_in(cb_filter);
    if (cb_formula) {
        c.formula = formula_of_key(cb_formula->currentData().toString().toStdString())
                        .value_or(LimitingMagnitudeFormula::pupil_ratio);
    }
    return c;
}

void EquipmentPicker::set_combination(const Combination& c) {
    const bool was = filling_;
    filling_ = true;
    select(cb_telescope, scope_data(c));
    select(cb_eyepiece, data_of(c.eyepiece_id));
    select(cb_lens, data_of(c.lens_id));
    select(cb_filter, data_of(c.filter_id));
    select(cb_camera, data_of(c.camera_id));
    if (cb_formula) {
        select(cb_formula, QString::fromStdString(formula_key(c.formula)));
    }
    filling_ = was;
}

QString combination_text(const Inventory& inventory, const Combination& c) {
    const auto r = evaluate(inventory, c);
    if (!r) {
        return {};
    }
    QStringList lines;
    if (r->magnification) {
        QString line =
            QStringLiteral("Aumentos: %1   Campo real: %2° (%3′)   Pupila de salida: %4 mm")
                .arg(times(*r->magnification), fixed(*r->true_field_deg, 2),
                     fixed(*r->true_field_deg * 60.0, 0), fixed(*r->exit_pupil_mm, 1));
        lines << line;
        if (*r->magnification > r->max_useful_magnification * 1.0000001) {
            lines << QStringLiteral("Aviso: más aumentos que el máximo útil de esta abertura.");
        }
        // A dark-adapted eye's pupil (7 mm): a wider beam loses light at the eye.
        if (*r->exit_pupil_mm > 7.0) {
            lines << QStringLiteral(
                "Aviso: la pupila de salida supera los 7 mm del ojo adaptado: se pierde luz.");
        }
    }
    lines << QStringLiteral("Aumento máximo útil: %1   Resolución: %2″ (Dawes), %3″ (Rayleigh)")
                 .arg(times(r->max_useful_magnification), fixed(r->dawes_arcsec, 2),
                      fixed(r->rayleigh_arcsec, 2));
    lines << QStringLiteral("Magnitud límite: %1 (%2)")
                 .arg(fixed(r->limiting_magnitude, 1),
                      QString::fromStdString(formula_name(c.formula)));
    if (r->camera_width_deg) {
        lines << QStringLiteral("Cámara: campo %1° × %2° (%3′ × %4′), %5″/px")
                     .arg(fixed(*r->camera_width_deg, 2), fixed(*r->camera_height_deg, 2),
                          fixed(*r->camera_width_deg * 60.0, 0),
                          fixed(*r->camera_height_deg * 60.0, 0), fixed(*r->arcsec_per_pixel, 2));
    }
    return lines.join(QLatin1Char('\n'));
}
