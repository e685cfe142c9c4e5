#include "forms/active_session_form.hpp"

#include "astro/time.hpp"
#include "common/clock.hpp"
#include "common/date_text.hpp"
#include "common/db_error_text.hpp"
#include "common/eliding_combo.hpp"
#include "common/observation_equipment_box.hpp"
#include "common/prompts.hpp"
#include "database/data_folder.hpp"
#include "forms/new_session_wizard.hpp"
#include "observations/observation_log.hpp"
#include "planner/session_sky.hpp"
#include "planner/targets.hpp"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextEdit>
#include <QTimeZone>
#include <QVBoxLayout>

#include <vector>

namespace {

const QString NO_IMAGE = QStringLiteral("Sin imagen seleccionada");

QString utc_text(double jd) {
    return QDateTime::fromMSecsSinceEpoch(astro::unix_ms_of_jd(jd), QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// When and where a stored session was held; none when it is no longer stored.
std::optional<observations::SessionWhen> when_of(const observations::ObservationLog& log,
                                                 qlonglong id) {
    for (const auto& when : log.session_times()) {
        if (when.id == id) {
            return when;
        }
    }
    return std::nullopt;
}

} // namespace

ActiveSessionForm::ActiveSessionForm(const QString& path, std::optional<qlonglong> id,
                                     QWidget* parent)
    : QDialog(parent), db_path(path), session_id_(id) {
    setWindowTitle(QStringLiteral("Sesión de Observación Activa"));
    resize(800, 760);
    init_ui();
    populate_sessions();
}

void ActiveSessionForm::init_ui() {
    auto* layout = new QVBoxLayout(this);

    auto* session_box = new QGroupBox(QStringLiteral("Detalles de la Sesión"));
    auto* session_layout = new QVBoxLayout(session_box);
    auto* pick_row = new QHBoxLayout;
    pick_row->addWidget(new QLabel(QStringLiteral("Seleccionar Sesión:")));
    cb_sessions = new ElidingComboBox; // a session name may be of any length
    cb_sessions->setObjectName(QStringLiteral("cb_sessions"));
    pick_row->addWidget(cb_sessions, 1);
    btn_save_session = new QPushButton(QStringLiteral("Guardar Cambios de Sesión"));
    btn_save_session->setObjectName(QStringLiteral("btn_save_session"));
    pick_row->addWidget(btn_save_session);
    session_layout->addLayout(pick_row);

    auto* name_row = new QHBoxLayout;
    name_row->addWidget(new QLabel(QStringLiteral("Nombre:")));
    txt_name = new QLineEdit;
    txt_name->setObjectName(QStringLiteral("txt_name"));
    name_row->addWidget(txt_name, 1);
    name_row->addWidget(new QLabel(QStringLiteral("Fecha (UTC):")));
    txt_date = new QLineEdit;
    txt_date->setObjectName(QStringLiteral("txt_date"));
    // Wide enough for a whole "YYYY-MM-DD HH:MM:SS" date.
    txt_date->setMinimumWidth(
        txt_date->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + 24);
    name_row->addWidget(txt_date);
    session_layout->addLayout(name_row);

    session_layout->addWidget(new QLabel(QStringLiteral("Notas (Clima, Seeing, etc.):")));
    txt_notes = new QTextEdit;
    txt_notes->setObjectName(QStringLiteral("txt_notes"));
    txt_notes->setAcceptRichText(false);
    txt_notes->setMaximumHeight(80);
    session_layout->addWidget(txt_notes);
    layout->addWidget(session_box);

    auto* obs_box = new QGroupBox(QStringLiteral("Añadir Nueva Observación Rápidamente"));
    auto* obs_layout = new QVBoxLayout(obs_box);
    auto* object_row = new QHBoxLayout;
    object_row->addWidget(new QLabel(QStringLiteral("Objeto:")));
    txt_obj_name = new QLineEdit;
    txt_obj_name->setObjectName(QStringLiteral("txt_obj_name"));
    object_row->addWidget(txt_obj_name, 1);
    object_row->addWidget(new QLabel(QStringLiteral("Categoría:")));
    cb_cat = new QComboBox;
    cb_cat->setObjectName(QStringLiteral("cb_cat"));
    cb_cat->addItems(observation_categories());
    object_row->addWidget(cb_cat);
    object_row->addWidget(new QLabel(QStringLiteral("Hora (UTC):")));
    // Taken once: a session logged later is corrected by typing, not by the clock moving on.
    txt_obs_time = new QLineEdit(now_utc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    txt_obs_time->setObjectName(QStringLiteral("txt_obs_time"));
    txt_obs_time->setMinimumWidth(
        txt_obs_time->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + 24);
    object_row->addWidget(txt_obs_time);
    obs_layout->addLayout(object_row);

    auto* image_row = new QHBoxLayout;
    btn_attach = new QPushButton(QStringLiteral("Adjuntar Captura"));
    btn_attach->setObjectName(QStringLiteral("btn_attach"));
    image_row->addWidget(btn_attach);
    lbl_img_path = new QLabel;
    lbl_img_path->setObjectName(QStringLiteral("lbl_img_path"));
    image_row->addWidget(lbl_img_path, 1);
    obs_layout->addLayout(image_row);
    show_attachment();

    obs_layout->addWidget(new QLabel(QStringLiteral("Descripción de la observación:")));
    txt_obs_desc = new QTextEdit;
    txt_obs_desc->setObjectName(QStringLiteral("txt_obs_desc"));
    txt_obs_desc->setAcceptRichText(false);
    txt_obs_desc->setMaximumHeight(80);
    obs_layout->addWidget(txt_obs_desc);
    box_equipment = new ObservationEquipmentBox(obs_box);
    box_equipment->load(db_path.toStdString());
    obs_layout->addWidget(box_equipment);
    btn_add_observation = new QPushButton(QStringLiteral("Guardar Observación en esta Sesión"));
    btn_add_observation->setObjectName(QStringLiteral("btn_add_observation"));
    btn_add_observation->setStyleSheet(
        QStringLiteral("font-weight: bold; background-color: #2196F3; color: white;"));
    obs_layout->addWidget(btn_add_observation);
    layout->addWidget(obs_box);
    layout->addStretch(); // spare height below the boxes, not between their rows

    btn_close = new QPushButton(QStringLiteral("Cerrar"));
    btn_close->setObjectName(QStringLiteral("btn_close"));
    layout->addWidget(btn_close);

    connect(cb_sessions, &QComboBox::currentIndexChanged, this, [this] { load_session_data(); });
    // The category follows the object named, until the user picks one.
    connect(txt_obj_name, &QLineEdit::textChanged, this, [this] { category_chosen_ = false; });
    connect(cb_cat, &QComboBox::activated, this, [this] { category_chosen_ = true; });
    connect(txt_obj_name, &QLineEdit::editingFinished, this, [this] {
        if (const auto category = inferred_category(); category && !category_chosen_) {
            cb_cat->setCurrentText(*category);
        }
    });
    connect(btn_save_session, &QPushButton::clicked, this, [this] { save_session(); });
    connect(btn_attach, &QPushButton::clicked, this, [this] { select_image(); });
    connect(btn_add_observation, &QPushButton::clicked, this, [this] { add_observation(); });
    connect(btn_close, &QPushButton::clicked, this, &QDialog::accept);
}

std::optional<qlonglong> ActiveSessionForm::selected_session() const {
    const QVariant data = cb_sessions->currentData();
    if (!data.isValid()) {
        return std::nullopt;
    }
    return data.toLongLong();
}

void ActiveSessionForm::populate_sessions() {
    std::vector<observations::SessionEntry> rows;
    try {
        rows = observations::ObservationLog(db_path.toStdString(), busy_timeout_ms).sessions();
    } catch (const std::exception& e) {
        prompts().warning(this, QStringLiteral("Error"),
                          db_error_text(QString::fromUtf8(e.what())));
        return;
    }

    const QSignalBlocker blocker(cb_sessions);
    cb_sessions->clear();
    for (const auto& row : rows) {
        const QString shown = row.name.isEmpty() ? QStringLiteral("(sin nombre)") : row.name;
        cb_sessions->addItem(QString::number(row.id) + QStringLiteral(": ") + shown,
                             QVariant::fromValue<qlonglong>(row.id));
    }
    if (session_id_ && *session_id_ != 0) {
        const int index = cb_sessions->findData(QVariant::fromValue(*session_id_));
        if (index >= 0) {
            cb_sessions->setCurrentIndex(index);
        }
    }
    load_session_data();
}

void ActiveSessionForm::load_session_data() {
    const auto id = selected_session();
    if (!id) {
        return;
    }
    try {
        const observations::ObservationLog log(db_path.toStdString(), busy_timeout_ms);
        const auto details = log.session(*id);
        if (details) {
            txt_name->setText(details->name);
            txt_date->setText(details->date_utc);
            // Notes are plain text: guessing rich text would drop any markup-like text on the
            // next save.
            txt_notes->setPlainText(details->notes);
        }
        if (const auto when = when_of(log, *id)) {
            // An observation belongs to its session's night: now while the night lasts, else
            // the session's own date, to be corrected by typing.
            const double now_jd = astro::jd_of_unix_ms(now_utc().toMSecsSinceEpoch());
            txt_obs_time->setText(
                utc_text(planner::default_observation_jd(db_path.toStdString(), *when, now_jd)));
        }
    } catch (const std::exception&) {
        // The fields keep what they showed; the next selection tries again.
    }
}

void ActiveSessionForm::save_session() {
    const auto id = selected_session();
    if (!id) {
        prompts().warning(this, QStringLiteral("Atención"),
                          QStringLiteral("Debe seleccionar una sesión primero."));
        return;
    }
    const auto date = parse_typed_utc(txt_date->text());
    if (!date) {
        prompts().warning(this, QStringLiteral("Atención"),
                          date_refusal(QStringLiteral("Fecha (UTC)"), txt_date->text()));
        return;
    }
    try {
        observations::ObservationLog(db_path.toStdString(), busy_timeout_ms)
            .update_session(*id, {txt_name->text(), date->text, txt_notes->toPlainText()});
    } catch (const std::exception& e) {
        prompts().warning(this, QStringLiteral("Error"),
                          QStringLiteral("No se pudo guardar: ") +
                              db_error_text(QString::fromUtf8(e.what())));
        return;
    }
    prompts().information(this, QStringLiteral("Éxito"),
                          QStringLiteral("Sesión actualizada correctamente."));
    populate_sessions();
}

namespace {

/// Where the picture dialog opens: the camera window's captures when there are any, else the
/// user's pictures folder, else the home folder. Always an existing folder given whole: a path
/// that does not exist would put its last part ("captures") in the file name field.
QString capture_folder() {
    const QFileInfo captures(QString::fromStdString((db::data_dir() / db::CAPTURES_DIR).string()));
    if (captures.isDir()) {
        return captures.absoluteFilePath();
    }
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) {
        return pictures;
    }
    return QDir::homePath();
}

} // namespace

void ActiveSessionForm::select_image() {
    const QString file =
        prompts().open_file(this, QStringLiteral("Seleccionar Captura"), capture_folder(),
                            QStringLiteral("Imágenes (*.png *.jpg *.jpeg *.bmp)"));
    if (file.isEmpty()) {
        return; // an earlier attachment stays attached
    }
    current_img_path_ = QFileInfo(file).absoluteFilePath();
    show_attachment();
}

void ActiveSessionForm::show_attachment() {
    if (current_img_path_) {
        lbl_img_path->setText(QFileInfo(*current_img_path_).fileName());
        lbl_img_path->setStyleSheet(QStringLiteral("color: blue;"));
    } else {
        lbl_img_path->setText(NO_IMAGE);
        lbl_img_path->setStyleSheet(QStringLiteral("color: gray;"));
    }
}

void ActiveSessionForm::prefill_observation(const QString& object, const QString& category,
                                            const QString& description,
                                            std::optional<double> ra_deg,
                                            std::optional<double> dec_deg) {
    prefilled_object_ = object.trimmed();
    prefilled_ra_deg_ = ra_deg;
    prefilled_dec_deg_ = dec_deg;
    txt_obj_name->setText(object);
    cb_cat->setCurrentText(category);
    category_chosen_ = true;
    txt_obs_desc->setPlainText(description);
}

void ActiveSessionForm::add_observation() {
    const auto session = selected_session();
    if (!session) {
        prompts().warning(this, QStringLiteral("Atención"),
                          QStringLiteral("Debe seleccionar una sesión primero."));
        return;
    }
    const QString object = txt_obj_name->text().trimmed();
    const QString description = txt_obs_desc->toPlainText().trimmed();
    if (object.isEmpty()) {
        prompts().warning(this, QStringLiteral("Atención"),
                          QStringLiteral("Introduzca el nombre del objeto."));
        return;
    }
    const auto when = parse_typed_utc(txt_obs_time->text());
    if (!when) {
        prompts().warning(this, QStringLiteral("Atención"),
                          date_refusal(QStringLiteral("Hora (UTC)"), txt_obs_time->text()));
        return;
    }
    QString equipment_problem;
    const auto equipment = box_equipment->equipment(&equipment_problem);
    if (!equipment) {
        prompts().warning(this, QStringLiteral("Atención"), equipment_problem);
        return;
    }
    observations::NewObservation observation;
    observation.object_name = object;
    observation.equipment = *equipment;
    if (!category_chosen_) {
        if (const auto category = inferred_category()) {
            cb_cat->setCurrentText(*category);
        }
    }
    observation.category = cb_cat->currentText();
    observation.description = description;
    observation.utc = when->text;
    observation.jd = when->jd;
    if (object == prefilled_object_) {
        observation.ra_deg = prefilled_ra_deg_;
        observation.dec_deg = prefilled_dec_deg_;
    }
    try {
        // Where the object stood then, from the session's place, as the wizard stores it.
        const observations::ObservationLog log(db_path.toStdString(), busy_timeout_ms);
        const auto held = when_of(log, *session);
        if (held && held->location_id && sky() != nullptr) {
            observation.position = planner::seen_from_place(*sky(), *held->location_id,
                                                            object.toStdString(), when->jd);
        }
    } catch (const std::exception&) {
        // Stored without it, as an observation of an object the sky does not know.
    }
    try {
        observations::ObservationLog(db_path.toStdString(), busy_timeout_ms)
            .add_observation(*session, observation, current_img_path_);
    } catch (const std::exception& e) {
        // Nothing was stored: the fields and the attachment stay for another try.
        prompts().critical(this, QStringLiteral("Error"),
                           QStringLiteral("Fallo al guardar observación: ") +
                               db_error_text(QString::fromUtf8(e.what())));
        return;
    }
    current_img_path_.reset();
    prefilled_object_.clear();
    show_attachment();
    prompts().information(this, QStringLiteral("Añadido"),
                          QStringLiteral("Observación de ") + object +
                              QStringLiteral(" guardada con éxito."));
    txt_obj_name->clear();
    txt_obs_desc->clear();
}

void ActiveSessionForm::set_sky(std::shared_ptr<const planner::Sky> value) {
    sky_ = std::move(value);
}

const planner::Sky* ActiveSessionForm::sky() {
    if (!sky_ && !sky_failed_) {
        try {
            sky_ = std::make_shared<const planner::Sky>(db_path.toStdString());
        } catch (const std::exception&) {
            sky_failed_ = true; // no model to tell positions from: asked once
        }
    }
    return sky_.get();
}

std::optional<QString> ActiveSessionForm::inferred_category() {
    const QString name = txt_obj_name->text().trimmed();
    if (name.isEmpty() || sky() == nullptr) {
        return std::nullopt;
    }
    try {
        if (const auto target = sky()->resolve(name.toStdString())) {
            return QString::fromStdString(planner::observed_category(target->kind));
        }
    } catch (const std::exception&) {
        // The Earth, or a database that cannot be read: the category stays as chosen.
    }
    return std::nullopt;
}
