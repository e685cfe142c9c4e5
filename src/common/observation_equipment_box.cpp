#include "common/observation_equipment_box.hpp"

#include "common/equipment_picker.hpp"
#include "io/number_text.hpp"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>

#include <cmath>

ObservationEquipmentBox::ObservationEquipmentBox(QWidget* parent)
    : QGroupBox(QStringLiteral("Equipo y cielo"), parent) {
    setObjectName(QStringLiteral("box_equipment"));
    auto* row = new QHBoxLayout(this);
    picker = new EquipmentPicker(false, this);
    row->addWidget(picker, 1);
    auto* form = new QFormLayout;
    row->addLayout(form);

    txt_magnification = new QLineEdit(this);
    txt_magnification->setObjectName(QStringLiteral("txt_magnification"));
    txt_magnification->setPlaceholderText(QStringLiteral("p. ej. 48"));
    form->addRow(QStringLiteral("Aumentos:"), txt_magnification);

    cb_seeing = new QComboBox(this);
    cb_seeing->setObjectName(QStringLiteral("cb_seeing"));
    cb_seeing->addItem(QStringLiteral("—"), QVariant());
    const char* const seeing[] = {"I (el mejor)", "II", "III", "IV", "V (el peor)"};
    for (int k = 0; k < 5; ++k) {
        cb_seeing->addItem(QString::fromUtf8(seeing[k]), k + 1);
    }
    form->addRow(QStringLiteral("Seeing (Antoniadi):"), cb_seeing);

    auto* sky_row = new QHBoxLayout;
    cb_sky_kind = new QComboBox(this);
    cb_sky_kind->setObjectName(QStringLiteral("cb_sky_kind"));
    cb_sky_kind->addItem(QStringLiteral("Magnitud límite a simple vista"));
    cb_sky_kind->addItem(QStringLiteral("SQM (mag/arcsec²)"));
    txt_sky = new QLineEdit(this);
    txt_sky->setObjectName(QStringLiteral("txt_sky"));
    txt_sky->setMaximumWidth(80);
    sky_row->addWidget(cb_sky_kind);
    sky_row->addWidget(txt_sky);
    form->addRow(QStringLiteral("Cielo:"), sky_row);

    cb_rating = new QComboBox(this);
    cb_rating->setObjectName(QStringLiteral("cb_rating"));
    cb_rating->addItem(QStringLiteral("—"), QVariant());
    for (int k = 1; k <= 7; ++k) {
        cb_rating->addItem(QString::number(k), k);
    }
    cb_rating->setToolTip(
        QStringLiteral("Escala de la Deep Sky Liste que usa el Open Astronomy Log: de 1 a 7"));
    form->addRow(QStringLiteral("Valoración (1–7):"), cb_rating);

    // The magnification follows the combination as it is chosen; a typed one stays until then.
    connect(picker, &EquipmentPicker::changed, this, [this] {
        const auto r = observations::evaluate(picker->inventory(), picker->combination());
        txt_magnification->setText(r && r->magnification
                                       ? QString::number(std::round(*r->magnification * 10) / 10)
                                       : QString());
    });
}

void ObservationEquipmentBox::load(const std::string& db_path) {
    try {
        observations::EquipmentStore store(db_path);
        picker->set_inventory(store.inventory());
        picker->set_combination(store.current());
        const auto r = observations::evaluate(picker->inventory(), picker->combination());
        if (r && r->magnification) {
            txt_magnification->setText(QString::number(std::round(*r->magnification * 10) / 10));
        }
    } catch (const std::exception& e) {
        qWarning("Failed to read the equipment: %s", e.what());
    }
}

std::optional<observations::ObservationEquipment>
ObservationEquipmentBox::equipment(QString* problem) const {
    observations::ObservationEquipment out;
    out.pieces = picker->combination();
    out.pieces.formula = {};
    auto number = [problem](const QLineEdit* field, const QString& what) -> std::optional<double> {
        const QString text = field->text().trimmed();
        if (text.isEmpty()) {
            return std::nullopt;
        }
        const auto v = io::parse_decimal(text.toStdString());
        if (!v && problem) {
            *problem = QStringLiteral("«%1» no es un número: %2").arg(text, what);
        }
        return v;
    };
    if (!txt_magnification->text().trimmed().isEmpty()) {
        out.magnification = number(txt_magnification, QStringLiteral("aumentos"));
        if (!out.magnification) {
            return std::nullopt;
        }
    }
    if (!txt_sky->text().trimmed().isEmpty()) {
        const auto v = number(txt_sky, cb_sky_kind->currentText());
        if (!v) {
            return std::nullopt;
        }
        (cb_sky_kind->currentIndex() == 0 ? out.sky_nelm : out.sky_sqm) = v;
    }
    if (cb_seeing->currentData().isValid()) {
        out.seeing = cb_seeing->currentData().toInt();
    }
    if (cb_rating->currentData().isValid()) {
        out.rating = cb_rating->currentData().toInt();
    }
    if (const std::string p = observations::problem(out); !p.empty()) {
        if (problem) {
            *problem = QString::fromStdString(p);
        }
        return std::nullopt;
    }
    return out;
}
