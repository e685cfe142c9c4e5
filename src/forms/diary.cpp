#include "forms/diary.hpp"

#include "common/database_wait.hpp"
#include "common/db_error_text.hpp"
#include "common/prompts.hpp"
#include "common/settings.hpp"
#include "common/sql_connection.hpp"
#include "common/table_page.hpp"
#include "database/database.hpp"
#include "forms/active_session_form.hpp"
#include "forms/new_session_wizard.hpp"
#include "forms/session_report.hpp"
#include "io/save_file.hpp"
#include "observations/oal.hpp"
#include "observations/observation_log.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QProgressDialog>
#include <QPushButton>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

struct TabSpec {
    const char* title;
    const char* table;
};

// A failed delete is worded as the grids word theirs: a plain sentence when another program
// holds the lock, the database's own reason otherwise.
QString remove_failure_text(const std::exception& e) {
    return write_failure_text(db::is_busy(e), QString::fromUtf8(e.what()), WriteKind::remove);
}

QString count_text(int n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(n == 1 ? one : many));
}

const TabSpec TABS[] = {
    {"Sesiones", "obs_sessions"},          {"Objetos", "obs_objects"},
    {"Observaciones", "obs_observations"}, {"Imágenes/Capturas", "obs_images"},
    {"Espectros", "obs_spectra"},
};

} // namespace

DiaryForm::DiaryForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Diario de Observación"));
    resize(900, 600);
    db_path = QString::fromStdString(db::get_db_path());
    db = named_connection(QStringLiteral("diary_conn"), db_path);
    if (!db.open()) {
        prompts().critical(this, QStringLiteral("Error"),
                           QStringLiteral("No se pudo abrir la base de datos."));
        return;
    }
    auto* layout = new QVBoxLayout(this);
    // The grids are built once the database answers: another program may hold it for a while.
    build_when_database_answers(this, layout, db_path.toStdString(), QStringLiteral("las tablas"),
                                "Failed to read the diary", [this] { init_ui(); });
}

void DiaryForm::init_ui() {
    auto* layout = qobject_cast<QVBoxLayout*>(this->layout());

    auto* top = new QHBoxLayout;
    btn_new_session = new QPushButton(QStringLiteral("Nueva Sesión de Observación (Asistente)"));
    btn_new_session->setObjectName(QStringLiteral("btn_new_session"));
    btn_new_session->setStyleSheet(QStringLiteral("font-weight: bold; padding: 5px;"));
    btn_active_session = new QPushButton(QStringLiteral("Abrir Sesión Activa"));
    btn_active_session->setObjectName(QStringLiteral("btn_active_session"));
    btn_active_session->setStyleSheet(QStringLiteral(
        "font-weight: bold; padding: 5px; background-color: #4CAF50; color: white;"));
    btn_report = new QPushButton(QStringLiteral("Generar Reporte PDF"));
    btn_report->setObjectName(QStringLiteral("btn_report"));
    top->addWidget(btn_new_session);
    top->addWidget(btn_active_session);
    top->addWidget(btn_report);
    btn_oal_export = new QPushButton(QStringLiteral("Exportar a OAL…"));
    btn_oal_export->setObjectName(QStringLiteral("btn_oal_export"));
    btn_oal_import = new QPushButton(QStringLiteral("Importar de OAL…"));
    btn_oal_import->setObjectName(QStringLiteral("btn_oal_import"));
    top->addWidget(btn_oal_export);
    top->addWidget(btn_oal_import);
    top->addStretch();
    layout->addLayout(top);
    disable_when_read_only({btn_new_session, btn_active_session, btn_oal_import});
    connect(btn_oal_export, &QPushButton::clicked, this, [this] { export_oal(); });
    connect(btn_oal_import, &QPushButton::clicked, this, [this] { import_oal(); });
    connect(btn_new_session, &QPushButton::clicked, this, [this] { open_new_session_wizard(); });
    connect(btn_active_session, &QPushButton::clicked, this, [this] { open_active_session(); });

    tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("tabs"));
    for (const TabSpec& spec : TABS) {
        QSqlTableModel* model = make_table_model(this, db, QString::fromUtf8(spec.table));
        const TablePage page = add_table_page(tabs, QString::fromUtf8(spec.title), model);
        QTableView* view = page.view;
        QHBoxLayout* buttons = page.buttons;
        auto* add = new QPushButton(QStringLiteral("Añadir Fila"));
        auto* del = new QPushButton(QStringLiteral("Borrar Fila"));
        buttons->addWidget(add);
        buttons->addWidget(del);
        buttons->addStretch();
        add->setObjectName(QStringLiteral("btn_add_") + QString::fromUtf8(spec.table));
        del->setObjectName(QStringLiteral("btn_del_") + QString::fromUtf8(spec.table));
        disable_when_read_only({add, del});
        connect(add, &QPushButton::clicked, this, [this, model] { add_row(model); });
        connect(del, &QPushButton::clicked, this, [this, view, model] { del_row(view, model); });
        if (models.empty()) {
            auto* report = new QPushButton(QStringLiteral("Generar Reporte PDF"));
            buttons->addWidget(report);
            connect(report, &QPushButton::clicked, this,
                    [this, view] { generate_pdf_report(view); });
        }
        models.push_back(model);
        views.push_back(view);
    }
    layout->addWidget(tabs);
    connect(btn_report, &QPushButton::clicked, this,
            [this] { generate_pdf_report(views.front()); });

    btn_close = new QPushButton(QStringLiteral("Cerrar"));
    btn_close->setObjectName(QStringLiteral("btn_close"));
    layout->addWidget(btn_close);
    connect(btn_close, &QPushButton::clicked, this, &QDialog::accept);
}

int DiaryForm::run_modal(QDialog& dialog) {
    return dialog.exec();
}

std::optional<qlonglong> DiaryForm::selected_session() const {
    if (tabs == nullptr) {
        return std::nullopt;
    }
    const auto* view = tabs->widget(0)->findChild<QTableView*>();
    if (view == nullptr || view->model() == nullptr || !view->currentIndex().isValid()) {
        return std::nullopt;
    }
    const QVariant id = view->model()->index(view->currentIndex().row(), 0).data();
    if (id.isNull() || !id.isValid()) {
        return std::nullopt;
    }
    return id.toLongLong();
}

void DiaryForm::reload_all() {
    if (tabs == nullptr) {
        return;
    }
    for (int i = 0; i < tabs->count(); ++i) {
        auto* view = tabs->widget(i)->findChild<QTableView*>();
        if (view == nullptr) {
            continue;
        }
        if (auto* model = qobject_cast<QSqlTableModel*>(view->model())) {
            model->select();
        }
    }
}

void DiaryForm::open_active_session() {
    ActiveSessionForm form(db_path, selected_session(), this);
    run_modal(form);
    reload_all();
}

void DiaryForm::open_new_session_wizard() {
    NewSessionWizard wizard(db_path, this);
    if (run_modal(wizard) == QDialog::Accepted) {
        reload_all();
    }
}

void DiaryForm::add_row(QSqlTableModel* model) {
    model->insertRow(model->rowCount());
}

void DiaryForm::del_row(QTableView* view, QSqlTableModel* model) {
    const QModelIndex current = view->currentIndex();
    if (!current.isValid()) {
        prompts().information(this, QStringLiteral("Atención"),
                              QStringLiteral("Seleccione primero la fila que desea borrar."));
        return;
    }
    const int row = current.row();
    QString question = QStringLiteral("¿Borrar la fila seleccionada?\n\n") + row_label(*model, row);
    const QVariant id = model->record(row).value(QStringLiteral("id"));
    const bool stored_session = !models.empty() && model == models.front() && !id.isNull() &&
                                id.isValid() && !model->isDirty(current);
    if (stored_session) {
        observations::SessionContents contents;
        try {
            contents =
                observations::ObservationLog(db_path.toStdString()).contents(id.toLongLong());
        } catch (const std::exception& e) {
            prompts().critical(this, QStringLiteral("Error BD"),
                               QStringLiteral("No se pudo leer la sesión.\n") +
                                   QString::fromUtf8(e.what()));
            return;
        }
        question += QStringLiteral("\n\nSe borrarán también %1 y %2 de esta sesión (con los "
                                   "archivos de imagen copiados), y sus objetos y espectros.")
                        .arg(count_text(contents.observations, "observación", "observaciones"),
                             count_text(contents.images, "imagen", "imágenes"));
    }
    if (prompts().question(this, QStringLiteral("Confirmar"), question,
                           QMessageBox::Yes | QMessageBox::No,
                           QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    if (stored_session) {
        const QString failure = delete_session(id.toLongLong());
        reload_all();
        if (!failure.isEmpty()) {
            prompts().critical(this, QStringLiteral("Error BD"), failure);
        }
        return;
    }
    // A refused delete is taken back and reported by the model.
    model->removeRow(row);
    model->select();
}

QString DiaryForm::delete_session(qlonglong session) {
    try {
        observations::ObservationLog(db_path.toStdString()).delete_session(session);
    } catch (const std::exception& e) {
        return remove_failure_text(e);
    }
    return {};
}

void DiaryForm::export_oal() {
    QString path =
        prompts().save_file(this, QStringLiteral("Exportar a OAL"), QStringLiteral("diario.xml"),
                            QStringLiteral("Open Astronomy Log (*.xml)"));
    if (path.isEmpty()) {
        return;
    }
    if (QFileInfo(path).suffix().isEmpty()) {
        path += QStringLiteral(".xml");
    }
    observations::oal::ExportResult result;
    try {
        result = observations::oal::export_log(db_path.toStdString());
    } catch (const std::exception& e) {
        prompts().critical(this, QStringLiteral("Error"),
                           QStringLiteral("No se pudo exportar:\n") +
                               db_error_text(QString::fromUtf8(e.what())));
        return;
    }
    if (const QString failed = io::save_file(path, result.xml); !failed.isEmpty()) {
        prompts().critical(this, QStringLiteral("Error"),
                           QStringLiteral("No se pudo exportar: ") + failed);
        return;
    }
    QString text = QStringLiteral("%1 sesiones y %2 observaciones exportadas a:\n%3")
                       .arg(result.sessions)
                       .arg(result.observations)
                       .arg(path);
    if (result.undated > 0) {
        text += QStringLiteral("\n\n%1 observaciones sin fecha no se han exportado.")
                    .arg(result.undated);
    }
    prompts().information(this, QStringLiteral("Exportar a OAL"), text);
}

void DiaryForm::import_oal() {
    const QString path =
        prompts().open_file(this, QStringLiteral("Importar de OAL"), QString(),
                            QStringLiteral("Open Astronomy Log (*.xml *.oal);;Todos (*)"));
    if (path.isEmpty()) {
        return;
    }
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        prompts().critical(this, QStringLiteral("Error"),
                           QStringLiteral("No se pudo leer el archivo: ") + in.errorString());
        return;
    }
    const QByteArray bytes = in.readAll();
    constexpr int STEPS = 1000;
    QProgressDialog progress(QStringLiteral("Importando el diario..."), QStringLiteral("Cancelar"),
                             0, STEPS, this);
    progress.setWindowTitle(QStringLiteral("Importar de OAL"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setValue(0);
    progress.show();
    QCoreApplication::processEvents();
    observations::oal::ImportSummary summary;
    QString error;
    try {
        summary = observations::oal::import_log(db_path.toStdString(), bytes, [&](double share) {
            progress.setValue(std::clamp(static_cast<int>(share * STEPS), 0, STEPS - 1));
            QCoreApplication::processEvents();
            return !progress.wasCanceled();
        });
    } catch (const observations::oal::ImportError& e) {
        error = QStringLiteral("El archivo no se ha importado (no se ha guardado nada):\n") +
                QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        error =
            QStringLiteral("No se pudo importar: ") + db_error_text(QString::fromUtf8(e.what()));
    }
    progress.reset();
    reload_all();
    if (!error.isEmpty()) {
        prompts().critical(this, QStringLiteral("Error"), error);
        return;
    }
    prompts().information(this, QStringLiteral("Importar de OAL"),
                          observations::oal::summary_text(summary));
}

void DiaryForm::generate_pdf_report(QTableView* /*view*/) {
    const auto id = selected_session();
    if (!id || *id == 0) {
        prompts().warning(
            this, QStringLiteral("Atención"),
            QStringLiteral(
                "Seleccione una sesión en la pestaña 'Sesiones' para generar su reporte."));
        return;
    }
    QString path = prompts().save_file(
        this, QStringLiteral("Guardar Reporte PDF"),
        settings::export_start(QStringLiteral("pdf"), QStringLiteral("Reporte_Sesion_") +
                                                          QString::number(*id) +
                                                          QStringLiteral(".pdf")),
        QStringLiteral("Archivos PDF (*.pdf)"));
    settings::remember_export(QStringLiteral("pdf"), path);
    if (path.isEmpty()) {
        return;
    }
    if (QFileInfo(path).suffix().isEmpty()) {
        path += QStringLiteral(".pdf"); // a name typed without its extension still opens as PDF
    }
    try {
        report::write_session_report(db_path.toStdString(), *id, path);
    } catch (const std::exception& e) {
        prompts().critical(this, QStringLiteral("Error"),
                           QStringLiteral("No se pudo generar el PDF:\n") +
                               db_error_text(QString::fromUtf8(e.what())));
        return;
    }
    prompts().information(this, QStringLiteral("Éxito"),
                          QStringLiteral("Reporte PDF generado correctamente en:\n") + path);
}
