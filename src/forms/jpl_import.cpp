#include "forms/jpl_import.hpp"

#include "catalogue/sbdb.hpp"
#include "catalogue/small_body_store.hpp"
#include "common/db_error_text.hpp"
#include "common/log_text.hpp"
#include "common/prompts.hpp"
#include "common/sql_connection.hpp"
#include "io/console.hpp"
#include "io/csv.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <functional>
#include <stdexcept>

namespace {

const QString OBJECT_PATH = QStringLiteral("/sbdb.api");
const QString LIST_PATH = QStringLiteral("/sbdb_query.api");
// Asks the object's answer for its magnitude parameters too (H, G; M1, K1).
const std::pair<QString, QString> PHYS_PAR{QStringLiteral("phys-par"), QStringLiteral("1")};

QString real_text(double v) {
    return QString::fromStdString(csv::format_real(v));
}

QPushButton* make_button(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    // Enter in a text field must not press whichever button happens to be the default.
    b->setAutoDefault(false);
    return b;
}

QLabel* grey_note(const QString& text, QWidget* parent) {
    auto* note = new QLabel(text, parent);
    note->setStyleSheet(QStringLiteral("color: gray;"));
    note->setWordWrap(true);
    return note;
}

} // namespace

JPLImportForm::JPLImportForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Importar de JPL Small-Body Database"));
    resize(600, 500);
    init_ui();
    set_busy(false);
}

void JPLImportForm::init_ui() {
    auto* layout = new QVBoxLayout(this);
    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    tab_single = new QWidget;
    tab_bulk = new QWidget;
    tabs->addTab(tab_single, QStringLiteral("Importar Uno"));
    tabs->addTab(tab_bulk, QStringLiteral("Búsqueda y Selección Múltiple"));
    layout->addWidget(tabs);
    init_single_tab();
    init_bulk_tab();

    btn_close = make_button(QStringLiteral("Cerrar"), this);
    btn_close->setObjectName(QStringLiteral("btn_close"));
    connect(btn_close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(btn_close);
}

void JPLImportForm::init_single_tab() {
    auto* layout = new QVBoxLayout(tab_single);
    layout->addWidget(
        grey_note(QStringLiteral("Nota: Si el objeto es un cometa, la Small-Body Database suele "
                                 "devolver múltiples épocas.\nRecomendado usar el ID o designación "
                                 "oficial (ej. '99942' para "
                                 "Apophis o '1P' para Halley)."),
                  tab_single));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Nombre o ID (ej. 433 o Eros):"), tab_single));
    txt_search = new QLineEdit(tab_single);
    txt_search->setObjectName(QStringLiteral("txt_search"));
    row->addWidget(txt_search);
    btn_search = make_button(QStringLiteral("Buscar"), tab_single);
    btn_search->setObjectName(QStringLiteral("btn_search"));
    row->addWidget(btn_search);
    layout->addLayout(row);
    log_area = new QTextEdit(tab_single);
    log_area->setObjectName(QStringLiteral("log_area"));
    log_area->setReadOnly(true);
    layout->addWidget(log_area);

    connect(btn_search, &QPushButton::clicked, this, &JPLImportForm::search_jpl);
    connect(txt_search, &QLineEdit::returnPressed, this, &JPLImportForm::search_jpl);
}

void JPLImportForm::init_bulk_tab() {
    auto* layout = new QVBoxLayout(tab_bulk);
    layout->addWidget(
        grey_note(QStringLiteral("Búsqueda masiva en JPL SBDB. Puede devolver miles de "
                                 "resultados.\nUse un prefijo o deje vacío para traer los "
                                 "primeros cientos."),
                  tab_bulk));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Filtro (opcional):"), tab_bulk));
    txt_bulk_search = new QLineEdit(tab_bulk);
    txt_bulk_search->setObjectName(QStringLiteral("txt_bulk_search"));
    row->addWidget(txt_bulk_search);
    btn_bulk_search = make_button(QStringLiteral("Buscar Lista"), tab_bulk);
    btn_bulk_search->setObjectName(QStringLiteral("btn_bulk_search"));
    row->addWidget(btn_bulk_search);
    layout->addLayout(row);

    list_bulk = new QListWidget(tab_bulk);
    list_bulk->setObjectName(QStringLiteral("list_bulk"));
    list_bulk->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(list_bulk);

    auto* actions = new QHBoxLayout;
    btn_select_all = make_button(QStringLiteral("Seleccionar Todos"), tab_bulk);
    btn_select_all->setObjectName(QStringLiteral("btn_select_all"));
    btn_import_bulk = make_button(QStringLiteral("Importar Seleccionados"), tab_bulk);
    btn_import_bulk->setObjectName(QStringLiteral("btn_import_bulk"));
    btn_import_bulk->setStyleSheet(
        QStringLiteral("font-weight: bold; background-color: #4CAF50; color: white;"));
    actions->addWidget(btn_select_all);
    actions->addWidget(btn_import_bulk);
    layout->addLayout(actions);

    log_bulk = new QTextEdit(tab_bulk);
    log_bulk->setObjectName(QStringLiteral("log_bulk"));
    log_bulk->setReadOnly(true);
    log_bulk->setMaximumHeight(100);
    layout->addWidget(log_bulk);

    connect(btn_bulk_search, &QPushButton::clicked, this, &JPLImportForm::search_jpl_bulk);
    connect(txt_bulk_search, &QLineEdit::returnPressed, this, &JPLImportForm::search_jpl_bulk);
    connect(btn_select_all, &QPushButton::clicked, list_bulk, &QListWidget::selectAll);
    connect(btn_import_bulk, &QPushButton::clicked, this, &JPLImportForm::import_selected_bulk);
}

void JPLImportForm::log(const QString& text) {
    append_log_line(log_area, text);
}

void JPLImportForm::log_bulk_line(const QString& text) {
    append_log_line(log_bulk, text);
}

void JPLImportForm::set_busy(bool busy) {
    busy_ = busy;
    for (QPushButton* b : {btn_search, btn_bulk_search, btn_select_all, btn_import_bulk}) {
        b->setEnabled(!busy);
    }
    // "Buscar" stores the object it finds; listing and selecting write nothing.
    disable_when_read_only({btn_search, btn_import_bulk});
}

void JPLImportForm::done(int result) {
    // Closing while a request waits: end it now, and let the running action stop.
    closing_ = true;
    http_.abort();
    QDialog::done(result);
}

HttpAnswer JPLImportForm::get(const QString& path, const QList<QPair<QString, QString>>& params,
                              int timeout_ms) {
    return http_.get(make_url(sbdb_base_url(), path, params), timeout_ms);
}

namespace {

// Keeps the action buttons disabled for the whole of one action, requests included.
class BusyScope {
public:
    explicit BusyScope(std::function<void(bool)> set) : set_(std::move(set)) { set_(true); }
    ~BusyScope() { set_(false); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    std::function<void(bool)> set_;
};

} // namespace

void JPLImportForm::search_jpl() {
    const QString text = txt_search->text().trimmed();
    if (busy_) {
        return; // the buttons are disabled while a search runs
    }
    if (text.isEmpty()) {
        log(QStringLiteral("Escriba el nombre o la designación del objeto que desea buscar."));
        return;
    }
    closing_ = false;
    BusyScope scope([this](bool b) { set_busy(b); });
    log(QStringLiteral("Buscando '%1' en JPL SBDB...").arg(text));
    const HttpAnswer answer =
        get(OBJECT_PATH, {{QStringLiteral("sstr"), text}, PHYS_PAR}, object_timeout_ms);
    if (closing_) {
        return;
    }
    if (!answer.answered || answer.status != 200) {
        log(http_failure_text(answer));
        return;
    }
    try {
        const auto el = sbdb::read_object(answer.body);
        if (!el) {
            log(QStringLiteral("No se encontraron elementos orbitales."));
            return;
        }
        log(QStringLiteral("Encontrado: ") + el->name);
        log(QStringLiteral("a=") + real_text(el->a_au) + QStringLiteral(", e=") + real_text(el->e) +
            QStringLiteral(", i=") + real_text(el->i_deg) + QStringLiteral(", om=") +
            real_text(el->om_deg) + QStringLiteral(", w=") + real_text(el->w_deg) +
            QStringLiteral(", ma=") + real_text(el->ma_deg) + QStringLiteral(", epoch=") +
            real_text(el->epoch_jd));
        save_to_db(*el, false);
    } catch (const sbdb::AnswerError& e) {
        log(QStringLiteral("Error: ") + QString::fromStdString(e.what()));
    }
}

bool JPLImportForm::save_to_db(const sbdb::ObjectElements& el, bool bulk) {
    last_save_.clear();
    const catalogue::SaveOutcome out = catalogue::save_small_body(el);
    // Which row took the elements, so that a user can see an import never touched another.
    const QString row_id = QString::number(out.id);
    switch (out.kind) {
    case catalogue::SaveOutcome::Kind::Refused:
        last_db_error_.clear();
        last_save_ = QStringLiteral("Órbita rechazada: ") + out.detail;
        if (!bulk) {
            log(last_save_);
        }
        return false;
    case catalogue::SaveOutcome::Kind::Failed:
        last_db_error_ = db_error_text(out.detail);
        if (!bulk) {
            log(QStringLiteral("Error de BD: ") + last_db_error_);
        }
        return false;
    case catalogue::SaveOutcome::Kind::Added:
        last_save_ = QStringLiteral(" (añadido, id %1)").arg(row_id);
        if (!bulk) {
            log(QStringLiteral("Añadido a la base de datos: «%1» (id %2).").arg(el.name, row_id));
        }
        return true;
    case catalogue::SaveOutcome::Kind::Updated:
        last_save_ = QStringLiteral(" (actualizado «%1», id %2)").arg(out.row_name, row_id);
        if (!bulk) {
            log(QStringLiteral("Actualizado en la base de datos: «%1» (id %2).")
                    .arg(out.row_name, row_id));
        }
        return true;
    }
    return false;
}

void JPLImportForm::search_jpl_bulk() {
    if (busy_) {
        return;
    }
    closing_ = false;
    BusyScope scope([this](bool b) { set_busy(b); });
    const QString filter = txt_bulk_search->text().trimmed();
    log_bulk_line(QStringLiteral("Obteniendo lista de JPL..."));
    list_bulk->clear();
    // Names no catalogue row could take are left out of the list, and counted.
    int refused_names = 0;
    try {
        if (!filter.isEmpty()) {
            const HttpAnswer answer =
                get(OBJECT_PATH, {{QStringLiteral("sstr"), filter}}, object_timeout_ms);
            if (closing_) {
                return;
            }
            if (!answer.answered) {
                throw std::runtime_error(http_failure_text(answer).toStdString());
            }
            if (answer.status == 200) {
                for (const QString& name : sbdb::read_candidates(answer.body)) {
                    if (sbdb::acceptable_name(name)) {
                        list_bulk->addItem(name);
                    } else {
                        ++refused_names;
                    }
                }
            } else {
                log_bulk_line(http_failure_text(answer));
            }
        } else {
            log_bulk_line(QStringLiteral("Descargando catálogo extenso (hasta 2000 resultados, "
                                         "puede tardar unos segundos)..."));
            QApplication::processEvents();
            const HttpAnswer answer =
                get(LIST_PATH,
                    {{QStringLiteral("fields"), QStringLiteral("pdes,full_name")},
                     {QStringLiteral("sb-kind"), QStringLiteral("a")},
                     {QStringLiteral("sb-ns"), QStringLiteral("n")},
                     {QStringLiteral("limit"), QString::number(LIST_LIMIT)},
                     {QStringLiteral("sort"), QStringLiteral("pdes")}},
                    list_timeout_ms);
            if (closing_) {
                return;
            }
            if (!answer.answered) {
                throw std::runtime_error(http_failure_text(answer).toStdString());
            }
            if (answer.status == 200) {
                sbdb::LocalNames local;
                try {
                    local = catalogue::catalogue_names();
                } catch (const std::exception& e) {
                    console::report("Error reading catalog", e);
                }
                if (const auto records = sbdb::read_list(answer.body)) {
                    int count = 0;
                    int seen = 0;
                    for (const sbdb::ListRecord& rec : *records) {
                        if (++seen > LIST_LIMIT) {
                            break;
                        }
                        if (!sbdb::acceptable_name(rec.full) ||
                            rec.pdes.size() > sbdb::MAX_NAME_CHARS) {
                            ++refused_names;
                            continue;
                        }
                        if (local.contains(rec.full, rec.pdes)) {
                            continue;
                        }
                        auto* item = new QListWidgetItem(rec.full, list_bulk);
                        item->setData(Qt::UserRole, rec.pdes);
                        ++count;
                    }
                    log_bulk_line(QStringLiteral("Se filtraron los ya existentes. Mostrando %1 "
                                                 "objetos nuevos.")
                                      .arg(count));
                }
            } else {
                log_bulk_line(http_failure_text(answer));
            }
        }
        if (refused_names > 0) {
            log_bulk_line(QStringLiteral("Se descartaron %1 nombres no válidos (más de %2 "
                                         "caracteres o con caracteres de control).")
                              .arg(refused_names)
                              .arg(sbdb::MAX_NAME_CHARS));
        }
        log_bulk_line(QStringLiteral("Total en lista: %1 objetos.").arg(list_bulk->count()));
    } catch (const std::exception& e) {
        log_bulk_line(QStringLiteral("Error en búsqueda masiva: ") +
                      QString::fromStdString(e.what()));
    }
}

void JPLImportForm::import_selected_bulk() {
    if (busy_) {
        return;
    }
    const QList<QListWidgetItem*> selected = list_bulk->selectedItems();
    if (selected.isEmpty()) {
        prompts().warning(this, QStringLiteral("Atención"),
                          QStringLiteral("No hay objetos seleccionados."));
        return;
    }
    closing_ = false;
    BusyScope scope([this](bool b) { set_busy(b); });
    // Texts and designations are taken now: the list may not change under the loop.
    QList<QPair<QString, QString>> entries;
    for (const QListWidgetItem* item : selected) {
        entries.append({item->text(), item->data(Qt::UserRole).toString()});
    }
    const int total = static_cast<int>(entries.size());
    log_bulk_line(QStringLiteral("Iniciando importación de %1 objetos...").arg(total));
    QApplication::processEvents();
    int success = 0;
    for (int n = 1; n <= total; ++n) {
        const auto& [text, designation] = entries.at(n - 1);
        const QString search = designation.isEmpty() ? text : designation;
        log_bulk_line(QStringLiteral("[%1/%2] Buscando %3 ...").arg(n).arg(total).arg(text));
        QApplication::processEvents();
        const HttpAnswer answer =
            get(OBJECT_PATH, {{QStringLiteral("sstr"), search}, PHYS_PAR}, object_timeout_ms);
        if (closing_) {
            return;
        }
        if (!answer.answered || answer.status != 200) {
            log_bulk_line(QStringLiteral(" -> ") + http_failure_text(answer));
        } else {
            try {
                const auto el = sbdb::read_object(answer.body);
                if (!el) {
                    log_bulk_line(QStringLiteral(" -> No se encontraron elementos orbitales."));
                } else if (save_to_db(*el, true)) {
                    ++success;
                    log_bulk_line(QStringLiteral(" -> Guardado: ") + el->name + last_save_);
                } else if (!last_save_.isEmpty()) {
                    log_bulk_line(QStringLiteral(" -> ") + last_save_);
                } else {
                    // Counted only when stored: a refused write is no success.
                    log_bulk_line(QStringLiteral(" -> Error de BD: ") + last_db_error_);
                }
            } catch (const sbdb::AnswerError& e) {
                log_bulk_line(QStringLiteral(" -> Error de red/timeout: ") +
                              QString::fromStdString(e.what()));
            }
        }
        QApplication::processEvents();
    }
    log_bulk_line(QStringLiteral("Importación completada. %1 de %2 procesados correctamente.")
                      .arg(success)
                      .arg(total));
    prompts().information(this, QStringLiteral("Importación"),
                          QStringLiteral("Se importaron %1 objetos correctamente.").arg(success));
}
