#include "forms/active_session_form.hpp"

#include "common/clock.hpp"
#include "common/db_error_text.hpp"
#include "common/prompts.hpp"
#include "common/regular_file.hpp"
#include "forms/new_session_wizard.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTextEdit>
#include <QUuid>
#include <QVBoxLayout>

#include <stdexcept>
#include <vector>

namespace {

const QString NO_IMAGE = QStringLiteral("Sin imagen seleccionada");

std::runtime_error failure(const QString& text) {
    return std::runtime_error(text.toStdString());
}

// Undoes what a save did to the file system unless the save completed: the folders it created,
// the file it wrote, and a file of the same name it had moved aside.
class FileChanges {
public:
    FileChanges() = default;
    FileChanges(const FileChanges&) = delete;
    FileChanges& operator=(const FileChanges&) = delete;
    ~FileChanges() {
        if (kept_) {
            if (!moved_aside_.isEmpty()) {
                QFile::remove(moved_aside_);
            }
            return;
        }
        if (!written_.isEmpty()) {
            QFile::remove(written_);
        }
        if (!moved_aside_.isEmpty()) {
            QFile::rename(moved_aside_, written_);
        }
        for (auto it = created_dirs_.rbegin(); it != created_dirs_.rend(); ++it) {
            QDir().rmdir(*it); // only ever removes a folder left empty
        }
    }

    /// Creates `folder` with any missing parents, remembering which ones it created.
    void make_folder(const QString& folder) {
        std::vector<QString> missing;
        for (QString dir = QDir::cleanPath(folder);
             !dir.isEmpty() && dir != QLatin1String(".") && !QFileInfo::exists(dir);
             dir = QFileInfo(dir).path()) {
            missing.insert(missing.begin(), dir);
            if (QFileInfo(dir).path() == dir) {
                break;
            }
        }
        for (const QString& dir : missing) {
            if (!QDir().mkdir(dir)) {
                throw failure(QStringLiteral("no se pudo crear la carpeta ") + dir);
            }
            created_dirs_.push_back(dir);
        }
    }

    /// Copies `source` to `target`, first moving an existing target aside so it can come back.
    void copy(const QString& source, const QString& target) {
        if (!is_regular_file(source)) {
            throw failure(QStringLiteral("no se pudo leer la captura ") + source +
                          QStringLiteral(": ") + NOT_A_REGULAR_FILE);
        }
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly)) {
            throw failure(QStringLiteral("no se pudo leer la captura ") + source +
                          QStringLiteral(": ") + in.errorString());
        }
        if (QFileInfo::exists(target)) {
            const QString aside = target + QStringLiteral(".") +
                                  QUuid::createUuid().toString(QUuid::Id128) +
                                  QStringLiteral(".old");
            if (!QFile::rename(target, aside)) {
                throw failure(QStringLiteral("no se pudo reemplazar ") + target);
            }
            moved_aside_ = aside;
        }
        written_ = target;
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly)) {
            throw failure(QStringLiteral("no se pudo escribir ") + target + QStringLiteral(": ") +
                          out.errorString());
        }
        QByteArray chunk;
        while (!(chunk = in.read(1 << 20)).isEmpty()) {
            if (out.write(chunk) != chunk.size()) {
                throw failure(QStringLiteral("no se pudo escribir ") + target +
                              QStringLiteral(": ") + out.errorString());
            }
        }
        if (in.error() != QFileDevice::NoError) {
            throw failure(QStringLiteral("no se pudo leer la captura ") + source +
                          QStringLiteral(": ") + in.errorString());
        }
        if (!out.commit()) {
            throw failure(QStringLiteral("no se pudo escribir ") + target + QStringLiteral(": ") +
                          out.errorString());
        }
    }

    void keep() { kept_ = true; }

private:
    bool kept_ = false;
    std::vector<QString> created_dirs_;
    QString written_;
    QString moved_aside_;
};

/// The extension with its dot, lower case; empty for a name without one (or a hidden file's
/// leading dot).
QString extension_of(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot).toLower() : QString();
}

} // namespace

ActiveSessionForm::ActiveSessionForm(const QString& path, std::optional<qlonglong> id,
                                     QWidget* parent)
    : QDialog(parent), db_path(path), session_id(id) {
    setWindowTitle(QStringLiteral("Sesión de Observación Activa"));
    resize(800, 600);
    init_ui();
    populate_sessions();
}

void ActiveSessionForm::init_ui() {
    auto* layout = new QVBoxLayout(this);

    auto* session_box = new QGroupBox(QStringLiteral("Detalles de la Sesión"));
    auto* session_layout = new QVBoxLayout(session_box);
    auto* pick_row = new QHBoxLayout;
    pick_row->addWidget(new QLabel(QStringLiteral("Seleccionar Sesión:")));
    cb_sessions = new QComboBox;
    pick_row->addWidget(cb_sessions, 1);
    btn_save_session = new QPushButton(QStringLiteral("Guardar Cambios de Sesión"));
    pick_row->addWidget(btn_save_session);
    session_layout->addLayout(pick_row);

    auto* name_row = new QHBoxLayout;
    name_row->addWidget(new QLabel(QStringLiteral("Nombre:")));
    txt_name = new QLineEdit;
    name_row->addWidget(txt_name, 1);
    name_row->addWidget(new QLabel(QStringLiteral("Fecha (UTC):")));
    txt_date = new QLineEdit;
    // Wide enough for a whole "YYYY-MM-DD HH:MM:SS" date.
    txt_date->setMinimumWidth(
        txt_date->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + 24);
    name_row->addWidget(txt_date);
    session_layout->addLayout(name_row);

    session_layout->addWidget(new QLabel(QStringLiteral("Notas (Clima, Seeing, etc.):")));
    txt_notes = new QTextEdit;
    txt_notes->setAcceptRichText(false);
    txt_notes->setMaximumHeight(80);
    session_layout->addWidget(txt_notes);
    layout->addWidget(session_box);

    auto* obs_box = new QGroupBox(QStringLiteral("Añadir Nueva Observación Rápidamente"));
    auto* obs_layout = new QVBoxLayout(obs_box);
    auto* object_row = new QHBoxLayout;
    object_row->addWidget(new QLabel(QStringLiteral("Objeto:")));
    txt_obj_name = new QLineEdit;
    object_row->addWidget(txt_obj_name, 1);
    object_row->addWidget(new QLabel(QStringLiteral("Categoría:")));
    cb_cat = new QComboBox;
    cb_cat->addItems(observation_categories());
    object_row->addWidget(cb_cat);
    object_row->addWidget(new QLabel(QStringLiteral("Hora (UTC):")));
    // Taken once: a session logged later is corrected by typing, not by the clock moving on.
    txt_obs_time = new QLineEdit(now_utc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    txt_obs_time->setMinimumWidth(
        txt_obs_time->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + 24);
    object_row->addWidget(txt_obs_time);
    obs_layout->addLayout(object_row);

    auto* image_row = new QHBoxLayout;
    btn_attach = new QPushButton(QStringLiteral("Adjuntar Captura"));
    image_row->addWidget(btn_attach);
    lbl_img_path = new QLabel;
    image_row->addWidget(lbl_img_path, 1);
    obs_layout->addLayout(image_row);
    show_attachment();

    obs_layout->addWidget(new QLabel(QStringLiteral("Descripción de la observación:")));
    txt_obs_desc = new QTextEdit;
    txt_obs_desc->setAcceptRichText(false);
    txt_obs_desc->setMaximumHeight(80);
    obs_layout->addWidget(txt_obs_desc);
    btn_add_observation = new QPushButton(QStringLiteral("Guardar Observación en esta Sesión"));
    btn_add_observation->setStyleSheet(
        QStringLiteral("font-weight: bold; background-color: #2196F3; color: white;"));
    obs_layout->addWidget(btn_add_observation);
    layout->addWidget(obs_box);
    layout->addStretch(); // spare height below the boxes, not between their rows

    btn_close = new QPushButton(QStringLiteral("Cerrar"));
    layout->addWidget(btn_close);

    connect(cb_sessions, &QComboBox::currentIndexChanged, this, [this] { load_session_data(); });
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
    std::vector<std::pair<qlonglong, QString>> rows;
    try {
        SQLite::Database conn = db::open_database(db_path.toStdString(), SQLite::OPEN_READONLY);
        conn.setBusyTimeout(busy_timeout_ms);
        SQLite::Statement q(conn, "SELECT id, name FROM obs_sessions ORDER BY id DESC");
        while (q.executeStep()) {
            rows.emplace_back(q.getColumn(0).getInt64(),
                              QString::fromStdString(q.getColumn(1).getString()));
        }
    } catch (const std::exception& e) {
        prompts().warning(this, QStringLiteral("Error"),
                          db_error_text(QString::fromUtf8(e.what())));
        return;
    }

    const QSignalBlocker blocker(cb_sessions);
    cb_sessions->clear();
    for (const auto& [id, name] : rows) {
        const QString shown = name.isEmpty() ? QStringLiteral("(sin nombre)") : name;
        cb_sessions->addItem(QString::number(id) + QStringLiteral(": ") + shown,
                             QVariant::fromValue(id));
    }
    if (session_id && *session_id != 0) {
        const int index = cb_sessions->findData(QVariant::fromValue(*session_id));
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
        SQLite::Database conn = db::open_database(db_path.toStdString(), SQLite::OPEN_READONLY);
        conn.setBusyTimeout(busy_timeout_ms);
        SQLite::Statement q(conn, "SELECT name, date_utc, notes FROM obs_sessions WHERE id=?");
        q.bind(1, static_cast<int64_t>(*id));
        if (q.executeStep()) {
            txt_name->setText(QString::fromStdString(q.getColumn(0).getString()));
            txt_date->setText(QString::fromStdString(q.getColumn(1).getString()));
            // Notes are plain text: guessing rich text would drop any markup-like text on the
            // next save.
            txt_notes->setPlainText(QString::fromStdString(q.getColumn(2).getString()));
        }
    } catch (const std::exception&) {
        // The fields keep what they showed; the next selection tries again.
    }
}

void ActiveSessionForm::save_session() {
    const auto id = selected_session();
    if (!id) {
        return;
    }
    const auto date = parse_typed_utc(txt_date->text());
    if (!date) {
        prompts().warning(this, QStringLiteral("Atención"),
                          date_refusal(QStringLiteral("Fecha (UTC)"), txt_date->text()));
        return;
    }
    try {
        SQLite::Database conn = db::open_database(db_path.toStdString(), SQLite::OPEN_READWRITE);
        conn.setBusyTimeout(busy_timeout_ms);
        SQLite::Transaction tx(conn, SQLite::TransactionBehavior::IMMEDIATE);
        SQLite::Statement q(conn, "UPDATE obs_sessions SET name=?, date_utc=?, notes=? WHERE id=?");
        q.bind(1, txt_name->text().toStdString());
        q.bind(2, date->text.toStdString());
        q.bind(3, txt_notes->toPlainText().toStdString());
        q.bind(4, static_cast<int64_t>(*id));
        if (q.exec() == 0) {
            throw failure(QStringLiteral("la sesión ya no existe en la base de datos"));
        }
        tx.commit();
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

void ActiveSessionForm::select_image() {
    const QString file = prompts().open_file(this, QStringLiteral("Seleccionar Captura"),
                                             QStringLiteral("data/captures"),
                                             QStringLiteral("Imágenes (*.png *.jpg *.jpeg *.bmp)"));
    if (file.isEmpty()) {
        return; // an earlier attachment stays attached
    }
    current_img_path = QFileInfo(file).absoluteFilePath();
    show_attachment();
}

void ActiveSessionForm::show_attachment() {
    if (current_img_path) {
        lbl_img_path->setText(QFileInfo(*current_img_path).fileName());
        lbl_img_path->setStyleSheet(QStringLiteral("color: blue;"));
    } else {
        lbl_img_path->setText(NO_IMAGE);
        lbl_img_path->setStyleSheet(QStringLiteral("color: gray;"));
    }
}

void ActiveSessionForm::store_observation(qlonglong session, const QString& object,
                                          const QString& description, const TypedUtc& when) {
    SQLite::Database conn = db::open_database(db_path.toStdString(), SQLite::OPEN_READWRITE);
    conn.setBusyTimeout(busy_timeout_ms);
    SQLite::Transaction tx(conn, SQLite::TransactionBehavior::IMMEDIATE);

    SQLite::Statement exists(conn, "SELECT 1 FROM obs_sessions WHERE id=?");
    exists.bind(1, static_cast<int64_t>(session));
    if (!exists.executeStep()) {
        throw failure(QStringLiteral("la sesión ya no existe en la base de datos"));
    }

    SQLite::Statement obj(
        conn, "INSERT INTO obs_objects(session_id, object_name, description) VALUES(?, ?, ?)");
    obj.bind(1, static_cast<int64_t>(session));
    obj.bind(2, object.toStdString());
    obj.bind(3, cb_cat->currentText().toStdString());
    obj.exec();
    const int64_t object_id = conn.getLastInsertRowid();

    SQLite::Statement obs(conn, "INSERT INTO obs_observations(session_id, object_id, description, "
                                "utc, jd) VALUES(?, ?, ?, ?, ?)");
    obs.bind(1, static_cast<int64_t>(session));
    obs.bind(2, object_id);
    obs.bind(3, description.toStdString());
    obs.bind(4, when.text.toStdString());
    obs.bind(5, when.jd);
    obs.exec();
    const int64_t observation_id = conn.getLastInsertRowid();

    FileChanges files;
    if (current_img_path) {
        files.make_folder(OBSERVATION_IMAGES);
        const QString ext = extension_of(*current_img_path);
        const QString target = OBSERVATION_IMAGES + QStringLiteral("/obs_") +
                               QString::number(observation_id) + QStringLiteral("_") +
                               QString::number(object_id) + ext;
        files.copy(*current_img_path, target);

        SQLite::Statement img(conn, "INSERT INTO obs_images(session_id, object_id, observation_id, "
                                    "path, format) VALUES(?, ?, ?, ?, ?)");
        img.bind(1, static_cast<int64_t>(session));
        img.bind(2, object_id);
        img.bind(3, observation_id);
        img.bind(4, target.toStdString());
        img.bind(5, ext.mid(1).toStdString());
        img.exec();
    }
    tx.commit();
    files.keep();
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
    try {
        store_observation(*session, object, description, *when);
    } catch (const std::exception& e) {
        // Nothing was stored: the fields and the attachment stay for another try.
        prompts().critical(this, QStringLiteral("Error"),
                           QStringLiteral("Fallo al guardar observación: ") +
                               db_error_text(QString::fromUtf8(e.what())));
        return;
    }
    current_img_path.reset();
    show_attachment();
    prompts().information(this, QStringLiteral("Añadido"),
                          QStringLiteral("Observación de ") + object +
                              QStringLiteral(" guardada con éxito."));
    txt_obj_name->clear();
    txt_obs_desc->clear();
}
