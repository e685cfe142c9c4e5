// The sky map window: construction, option toggles that rebuild the chart, the selected object's
// data, "Añadir a Observación" and several windows refreshed over one model.

#include "astro/magnitude.hpp"
#include "common/clock.hpp"
#include "forms/active_session_form.hpp"
#include "forms/new_session_wizard.hpp"
#include "forms/sky_map_form.hpp"
#include "observations/equipment_store.hpp"
#include "observations/observation_log.hpp"
#include "sky_map_fixture.hpp"
#include "store/model_store.hpp"
#include "support/require.hpp"
#include "support/scripted_prompts.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsItem>
#include <QGraphicsPolygonItem>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QWheelEvent>
#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <optional>

using namespace sky_test;

namespace {

// Records what would be handed to the active session form instead of opening it.
class RecordingSkyMapForm : public SkyMapForm {
public:
    using SkyMapForm::SkyMapForm;
    std::vector<ObservedObject> opened;

protected:
    void open_observation_form(const ObservedObject& object) override { opened.push_back(object); }
};

// Lets the real active session form be built and prefilled, and records what it showed instead
// of running it modally.
class InspectingSkyMapForm : public SkyMapForm {
public:
    using SkyMapForm::SkyMapForm;
    struct Seen {
        QString name, category, description;
        bool modal_parent_is_map;
    };
    std::vector<Seen> seen;

protected:
    int run_modal(QDialog& dialog) override {
        auto* form = dynamic_cast<ActiveSessionForm*>(&dialog);
        EXPECT_NE(nullptr, form);
        if (form != nullptr) {
            seen.push_back({require<QLineEdit>(*form, "txt_obj_name")->text(),
                            require<QComboBox>(*form, "cb_cat")->currentText(),
                            require<QTextEdit>(*form, "txt_obs_desc")->toPlainText(),
                            form->parentWidget() == this});
        }
        return QDialog::Rejected;
    }
};

const std::vector<StarSpec> STARS = {
    {32349, "Sirius (HR 2491)", 6.75, -16.71, -1.44, 0.0},
    {27989, "Betelgeuse (α Ori)", 5.9195, 7.4071, 0.45, 1.5},
    {26727, "Alnitak (ζ Ori)", 5.6793, -1.9426, 1.74, -0.199},
};
const std::vector<LineSpec> LINES = {{"Ori", 27989, 26727}};

class SkyMapFormTest : public testing::Test {
protected:
    ~SkyMapFormTest() override { set_fixed_now({}); }
    SkyMapFormTest() : db(STARS, LINES), model(store::load_model(db.db_path())) {
        // The evening of 16 December 2026: a session of that date is the one being held.
        set_fixed_now(QDateTime(QDate(2026, 12, 16), QTime(23, 0), Qt::UTC));
        place_bodies(model,
                     {{"Tierra", {1, 0, 0}},
                      {"Marte", {1, 1, 0}, 1, 0.5, 0},
                      {"Ceres", {1, 0, -1}, 0.9, 0.9, 0.9}},
                     {1.0025, 0, 0}, {0, 0, 0});
        {
            sim::OrbitalEl el = model.elements()[2];
            el.is_jpl = true; // a small body of the catalogue
            model.set_elements(2, el);
        }
    }
    SkyDb db;
    sim::SolarSystem model;
    testing_support::ScriptedPrompts prompts;
};

// The sky map window's widgets, found by their object names.
struct SkyMapWidgets {
    SkyMapView* view = nullptr;
    QCheckBox* chk_constellations = nullptr;
    QCheckBox* chk_names = nullptr;
    QCheckBox* chk_grid = nullptr;
    QCheckBox* chk_minor = nullptr;
    QTextEdit* txt_info = nullptr;
    QPushButton* btn_add_observation = nullptr;
};

// Finds every widget of the window; a missing one fails the test (require).
void find_widgets(SkyMapForm& form, SkyMapWidgets& ui) {
    ui.view = require<SkyMapView>(form, "view");
    ui.chk_constellations = require<QCheckBox>(form, "chk_constellations");
    ui.chk_names = require<QCheckBox>(form, "chk_names");
    ui.chk_grid = require<QCheckBox>(form, "chk_grid");
    ui.chk_minor = require<QCheckBox>(form, "chk_minor");
    ui.txt_info = require<QTextEdit>(form, "txt_info");
    ui.btn_add_observation = require<QPushButton>(form, "btn_add_observation");
}

void wheel(SkyMapView& view, int delta) {
    const QPointF at(10, 10);
    QWheelEvent ev(at, at, QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &ev);
}

} // namespace

TEST_F(SkyMapFormTest, BuildsTheWindowWithoutRefreshing) {
    SkyMapForm form(model);
    SkyMapWidgets ui;
    ASSERT_NO_FATAL_FAILURE(find_widgets(form, ui));
    EXPECT_EQ("Bóveda Celeste (Vista Geocéntrica)", form.windowTitle());
    EXPECT_EQ(QSize(1000, 600), form.size());
    EXPECT_FALSE(form.isModal());
    EXPECT_EQ("Líneas Constelaciones", ui.chk_constellations->text());
    EXPECT_EQ("Mostrar Nombres", ui.chk_names->text());
    EXPECT_EQ("Cuadrícula AR/Dec", ui.chk_grid->text());
    EXPECT_TRUE(ui.chk_constellations->isChecked());
    EXPECT_FALSE(ui.chk_names->isChecked());
    EXPECT_TRUE(ui.chk_grid->isChecked());
    EXPECT_EQ("Cuerpos Menores", ui.chk_minor->text());
    EXPECT_TRUE(ui.chk_minor->isChecked());
    EXPECT_EQ(ui.view->show_minor_bodies, ui.chk_minor->isChecked());
    EXPECT_EQ(ui.view->show_constellations, ui.chk_constellations->isChecked());
    EXPECT_EQ(ui.view->show_names, ui.chk_names->isChecked());
    EXPECT_EQ(ui.view->show_grid, ui.chk_grid->isChecked());
    EXPECT_TRUE(ui.txt_info->isReadOnly());
    EXPECT_EQ(300, ui.txt_info->maximumWidth());
    EXPECT_EQ("Añadir a Observación", ui.btn_add_observation->text());
    EXPECT_TRUE(form.current_selected_info.isEmpty());
    // Only the background: setting the boxes did not trigger an update.
    EXPECT_TRUE(ui.view->background_drawn);
    EXPECT_TRUE(ui.view->dynamic_items.empty());

    form.update_view();
    // Marte, Luna and Sol with their names, Ceres without.
    EXPECT_EQ(7u, ui.view->dynamic_items.size());
}

TEST_F(SkyMapFormTest, OptionTogglesRebuildTheChartAtTheZoomReached) {
    SkyMapForm form(model);
    SkyMapWidgets ui;
    ASSERT_NO_FATAL_FAILURE(find_widgets(form, ui));
    form.update_view();
    for (int i = 0; i < 12; ++i) { // 1.15^12 = 5.35: the medium grid
        wheel(*ui.view, 120);
    }
    EXPECT_EQ(25 + 19, count_lines(*ui.view->scene(), GRID_PEN)); // not yet rebuilt

    QTest::mouseClick(ui.chk_names, Qt::LeftButton);
    EXPECT_TRUE(ui.view->show_names);
    EXPECT_EQ(49 + 37, count_lines(*ui.view->scene(), GRID_PEN));
    QStringList labels = texts(*ui.view->scene());
    for (const char* l :
         {"Sirius", "Betelgeuse", "Alnitak", "Ori", "Marte", "Ceres", "Luna", "Sol"}) {
        EXPECT_TRUE(labels.contains(l)) << l;
    }
    EXPECT_EQ(4u * 2, ui.view->dynamic_items.size());

    QTest::mouseClick(ui.chk_grid, Qt::LeftButton);
    EXPECT_FALSE(ui.view->show_grid);
    EXPECT_EQ(0, count_lines(*ui.view->scene(), GRID_PEN));
    EXPECT_EQ(1, count_lines(*ui.view->scene(), EQUATOR_PEN));
    EXPECT_EQ(1, count_lines(*ui.view->scene(), FIGURE_PEN));

    QTest::mouseClick(ui.chk_constellations, Qt::LeftButton);
    EXPECT_FALSE(ui.view->show_constellations);
    EXPECT_EQ(0, count_lines(*ui.view->scene(), FIGURE_PEN));
    EXPECT_FALSE(texts(*ui.view->scene()).contains("Ori"));

    QTest::mouseClick(ui.chk_names, Qt::LeftButton);
    EXPECT_FALSE(texts(*ui.view->scene()).contains("Sirius"));
    EXPECT_FALSE(texts(*ui.view->scene()).contains("Ceres"));
    EXPECT_TRUE(texts(*ui.view->scene()).contains("Marte"));
    EXPECT_EQ(7u, ui.view->dynamic_items.size());
    // Exactly one background: every old item went with the rebuild.
    EXPECT_EQ(1 + 3 + 7, ui.view->scene()->items().size()); // equator, stars, moving objects

    // The small bodies go and come back with their box.
    const auto ceres = astro::cartesian_to_equatorial(0, 0, -1);
    const QPointF ceres_at(ceres.ra_hours * RA_SCALE, ceres.dec_deg * DEC_SCALE);
    ASSERT_NE(nullptr, disc_at(*ui.view->scene(), ceres_at));
    QTest::mouseClick(ui.chk_minor, Qt::LeftButton);
    EXPECT_FALSE(ui.view->show_minor_bodies);
    EXPECT_EQ(nullptr, disc_at(*ui.view->scene(), ceres_at));
    EXPECT_EQ(6u, ui.view->dynamic_items.size());
    QTest::mouseClick(ui.chk_minor, Qt::LeftButton);
    EXPECT_NE(nullptr, disc_at(*ui.view->scene(), ceres_at));
}

// Mars as the fixture places it: 1 AU from the Earth, sqrt 2 from the Sun, at a phase angle of
// 45 degrees; the magnitude is its phase law there, as the information panel gives it.
QString fixture_mars_magnitude() {
    const auto m = astro::planet_magnitude(astro::Planet::Mars, {std::sqrt(2.0), 1.0, 45.0});
    return QStringLiteral("Magnitud: ") + QString::number(*m, 'f', 1) + QStringLiteral("\n");
}

TEST_F(SkyMapFormTest, ShowsSevenLinesForAPlanetAndEightForABrightStar) {
    SkyMapForm form(model);
    SkyMapWidgets ui;
    ASSERT_NO_FATAL_FAILURE(find_widgets(form, ui));
    struct Case {
        QVariantMap info;
        QString text;
    };
    const Case cases[] = {
        {{{"name", "Marte"},
          {"type", "Objeto Sistema Solar"},
          {"ra", 6.0},
          {"dec", 23.4392911},
          {"mag", "N/A"}},
         // 6 h, +23.44° of J2000.0 is 5.87 h of B1875.0: west of Gemini, in Taurus.
         "Nombre: Marte\nTipo: Objeto Sistema Solar\nA.R.: 6.00 h\nDec.: 23.44°\n"
         "A.R.: 06h 00m 00.0s, Dec.: +23° 26′ 21″\nConstelación: Tauro\n" +
             fixture_mars_magnitude()},
        {{{"name", "Sirius (HR 2491)"},
          {"type", "Estrella"},
          {"ra", 6.75},
          {"dec", -16.71},
          {"mag", -1.44},
          {"bv", 0.0}},
         "Nombre: Sirius (HR 2491)\nTipo: Estrella\nA.R.: 6.75 h\nDec.: -16.71°\n"
         "A.R.: 06h 45m 00.0s, Dec.: −16° 42′ 36″\nConstelación: Can Mayor\n"
         "Magnitud: -1.44\nÍndice B-V: 0.00\n"},
        {{{"name", "Sin color"},
          {"type", "Estrella"},
          {"ra", 23.999},
          {"dec", 0.004},
          {"mag", 4.0}},
         "Nombre: Sin color\nTipo: Estrella\nA.R.: 24.00 h\nDec.: 0.00°\n"
         "A.R.: 23h 59m 56.4s, Dec.: +00° 00′ 14″\nConstelación: Piscis\nMagnitud: 4.00\n"},
    };
    for (const Case& c : cases) {
        form.show_object_info(c.info);
        EXPECT_EQ(c.text, ui.txt_info->toPlainText());
        EXPECT_EQ(c.info, form.current_selected_info);
    }
}

TEST_F(SkyMapFormTest, ClickingTheChartFillsTheInfoPanel) {
    SkyMapForm form(model);
    SkyMapWidgets ui;
    ASSERT_NO_FATAL_FAILURE(find_widgets(form, ui));
    form.update_view();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QPointF sirius(6.75 * -50, -16.71 * DEC_SCALE);
    ui.view->centerOn(sirius);
    QTest::mouseClick(ui.view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      ui.view->mapFromScene(sirius));
    EXPECT_EQ("Nombre: Sirius (HR 2491)\nTipo: Estrella\nA.R.: 6.75 h\nDec.: -16.71°\n"
              "A.R.: 06h 45m 00.0s, Dec.: −16° 42′ 36″\nConstelación: Can Mayor\n"
              "Magnitud: -1.44\nÍndice B-V: 0.00\n",
              ui.txt_info->toPlainText());

    const auto mars = astro::cartesian_to_equatorial(0, 1, 0);
    const QPointF at(mars.ra_hours * -50, mars.dec_deg * DEC_SCALE);
    ui.view->centerOn(at);
    QTest::mouseClick(ui.view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      ui.view->mapFromScene(at));
    EXPECT_EQ(7, ui.txt_info->toPlainText().count('\n'));
    EXPECT_TRUE(ui.txt_info->toPlainText().startsWith("Nombre: Marte\n"));
    EXPECT_TRUE(
        ui.txt_info->toPlainText().endsWith("Constelación: Tauro\n" + fixture_mars_magnitude()));
    form.close();
}

TEST_F(SkyMapFormTest, AddToObservationWarnsWithoutSelectionAndPrefillsOtherwise) {
    RecordingSkyMapForm form(model);
    SkyMapWidgets ui;
    ASSERT_NO_FATAL_FAILURE(find_widgets(form, ui));
    QTest::mouseClick(ui.btn_add_observation, Qt::LeftButton);
    ASSERT_EQ(1u, prompts.shown.size());
    EXPECT_EQ("warning", prompts.last().kind);
    EXPECT_EQ("Atención", prompts.last().title);
    EXPECT_EQ("Seleccione un objeto de la bóveda celeste primero haciendo clic sobre él.",
              prompts.last().text);
    EXPECT_TRUE(form.opened.empty());

    struct Case {
        QVariantMap info;
        QString category;
        double ra_deg, dec_deg; // the chart's hours as degrees
    };
    const Case cases[] = {
        {{{"name", "Sirius (HR 2491)"},
          {"type", "Estrella"},
          {"ra", 6.75},
          {"dec", -16.71},
          {"mag", -1.44},
          {"bv", 0.0}},
         "Estrella",
         101.25,
         -16.71},
        // Every body is filed as a planet, whatever its kind.
        {{{"name", "1P/Halley"},
          {"type", "Objeto Sistema Solar"},
          {"ra", 17.456},
          {"dec", 5.0},
          {"mag", "N/A"}},
         "Planeta",
         261.84,
         5.0},
    };
    for (const Case& c : cases) {
        form.show_object_info(c.info);
        QTest::mouseClick(ui.btn_add_observation, Qt::LeftButton);
        ASSERT_FALSE(form.opened.empty());
        EXPECT_EQ(c.info.value("name").toString(), form.opened.back().name);
        EXPECT_EQ(c.category, form.opened.back().category);
        EXPECT_DOUBLE_EQ(c.ra_deg, form.opened.back().ra_deg);
        EXPECT_DOUBLE_EQ(c.dec_deg, form.opened.back().dec_deg);
        // The selection stays after the form was opened.
        EXPECT_EQ(c.info, form.current_selected_info);
    }
    EXPECT_EQ(2u, form.opened.size());
    EXPECT_EQ(1u, prompts.shown.size());
}

TEST_F(SkyMapFormTest, SeveralWindowsFollowTheSharedModel) {
    SkyMapForm first(model);
    SkyMapForm second(model);
    SkyMapWidgets ui_first;
    SkyMapWidgets ui_second;
    ASSERT_NO_FATAL_FAILURE(find_widgets(first, ui_first));
    ASSERT_NO_FATAL_FAILURE(find_widgets(second, ui_second));
    first.update_view();
    second.update_view();
    QTest::mouseClick(ui_second.chk_names, Qt::LeftButton);

    model.set_position(1, {1.0, -1.0, 0.0}); // Mars now at ecliptic longitude 270 deg: 18 h
    for (RefreshableWindow* w : std::initializer_list<RefreshableWindow*>{&first, &second}) {
        w->update_view();
    }
    for (SkyMapView* view : {ui_first.view, ui_second.view}) {
        auto* mars = disc_at(*view->scene(), QPointF(18.0 * -50, -23.4392911 * DEC_SCALE));
        ASSERT_NE(nullptr, mars);
        EXPECT_EQ("Marte", mars->data(Qt::UserRole).toMap().value("name").toString());
    }
    EXPECT_EQ(7u, ui_first.view->dynamic_items.size());
    EXPECT_EQ(8u, ui_second.view->dynamic_items.size());
    EXPECT_FALSE(texts(*ui_first.view->scene()).contains("Ceres"));
    EXPECT_TRUE(texts(*ui_second.view->scene()).contains("Ceres"));
}

TEST_F(SkyMapFormTest, AddToObservationPrefillsTheActiveSessionForm) {
    observations::ObservationLog(db.db_path())
        .create_session({"Noche", std::nullopt, "2026-12-16 22:00:00", 2461391.4166667, ""},
                        std::nullopt);
    InspectingSkyMapForm form(model);
    SkyMapWidgets ui;
    ASSERT_NO_FATAL_FAILURE(find_widgets(form, ui));
    form.update_view();
    // A real click on Sirius, then the button.
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QPointF sirius(6.75 * -50, -16.71 * DEC_SCALE);
    ui.view->centerOn(sirius);
    QTest::mouseClick(ui.view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      ui.view->mapFromScene(sirius));
    QTest::mouseClick(ui.btn_add_observation, Qt::LeftButton);
    ASSERT_EQ(1u, form.seen.size());
    EXPECT_EQ("Sirius (HR 2491)", form.seen[0].name);
    EXPECT_EQ("Estrella", form.seen[0].category);
    EXPECT_EQ("", form.seen[0].description); // the coordinates have columns of their own
    EXPECT_TRUE(form.seen[0].modal_parent_is_map);

    form.show_object_info({{"name", "Marte"},
                           {"type", "Objeto Sistema Solar"},
                           {"ra", 6.0},
                           {"dec", 23.4392911},
                           {"mag", "N/A"}});
    QTest::mouseClick(ui.btn_add_observation, Qt::LeftButton);
    ASSERT_EQ(2u, form.seen.size());
    EXPECT_EQ("Marte", form.seen[1].name);
    EXPECT_EQ("Planeta", form.seen[1].category);
    EXPECT_EQ("", form.seen[1].description);
    EXPECT_TRUE(prompts.shown.empty());
    form.close();
}

namespace {

// Runs the wizard and the active session form as a user would: the wizard finished untouched or
// cancelled, the session form looked at and closed.
class WizardSkyMapForm : public SkyMapForm {
public:
    using SkyMapForm::SkyMapForm;
    bool finish_wizard = true;
    struct Seen {
        QString kind, object, category, description;
        std::optional<qlonglong> session;
    };
    std::vector<Seen> seen;

protected:
    int run_modal(QDialog& dialog) override {
        if (auto* wizard = dynamic_cast<NewSessionWizard*>(&dialog)) {
            seen.push_back({"wizard", require<QLineEdit>(*wizard, "txt_obj")->text(),
                            require<QComboBox>(*wizard, "cb_cat")->currentText(),
                            require<QTextEdit>(*wizard, "txt_desc")->toPlainText(), std::nullopt});
            if (!finish_wizard) {
                return QDialog::Rejected;
            }
            wizard->accept();
            return wizard->result();
        }
        auto* form = dynamic_cast<ActiveSessionForm*>(&dialog);
        EXPECT_NE(nullptr, form);
        if (form != nullptr) {
            seen.push_back({"session", require<QLineEdit>(*form, "txt_obj_name")->text(),
                            require<QComboBox>(*form, "cb_cat")->currentText(),
                            require<QTextEdit>(*form, "txt_obs_desc")->toPlainText(),
                            form->selected_session()});
        }
        return QDialog::Rejected;
    }
};

long long count_rows(const std::string& db_path, const char* table) {
    SQLite::Database conn = db::open_database(db_path, SQLite::OPEN_READONLY);
    return conn.execAndGet(std::string("SELECT COUNT(*) FROM ") + table).getInt64();
}

} // namespace

// With no session in the log the button does not dead-end: it offers a new session, opens the
// wizard with the object as the first observation, and goes on to the new session.
TEST_F(SkyMapFormTest, AddToObservationWithoutASessionOffersANewOne) {
    WizardSkyMapForm form(model);
    SkyMapWidgets ui;
    ASSERT_NO_FATAL_FAILURE(find_widgets(form, ui));
    form.show_object_info({{"name", "Marte"},
                           {"type", "Objeto Sistema Solar"},
                           {"ra", 6.0},
                           {"dec", 23.4392911},
                           {"mag", "N/A"}});

    // Declined: nothing opens, nothing is stored.
    prompts.answers.push_back(QMessageBox::No);
    QTest::mouseClick(ui.btn_add_observation, Qt::LeftButton);
    ASSERT_EQ(1u, prompts.shown.size());
    EXPECT_EQ("question", prompts.last().kind);
    EXPECT_EQ("No hay ninguna sesión de observación. ¿Desea iniciar una nueva sesión con este "
              "objeto?",
              prompts.last().text);
    EXPECT_TRUE(form.seen.empty());

    // Accepted, then the wizard cancelled: no session, no session form.
    form.finish_wizard = false;
    prompts.answers.push_back(QMessageBox::Yes);
    QTest::mouseClick(ui.btn_add_observation, Qt::LeftButton);
    ASSERT_EQ(1u, form.seen.size());
    EXPECT_EQ("wizard", form.seen[0].kind);
    EXPECT_EQ("Marte", form.seen[0].object);
    EXPECT_EQ("Planeta", form.seen[0].category);
    EXPECT_EQ("", form.seen[0].description);
    EXPECT_EQ(0, count_rows(db.db_path(), "obs_sessions"));

    // Accepted and finished: the session and its first observation are stored, and the active
    // session form follows on that session, its next observation blank.
    form.finish_wizard = true;
    prompts.answers.push_back(QMessageBox::Yes);
    QTest::mouseClick(ui.btn_add_observation, Qt::LeftButton);
    ASSERT_EQ(3u, form.seen.size());
    EXPECT_EQ("wizard", form.seen[1].kind);
    EXPECT_EQ("Marte", form.seen[1].object);
    EXPECT_EQ("session", form.seen[2].kind);
    EXPECT_EQ(1, count_rows(db.db_path(), "obs_sessions"));
    EXPECT_EQ(1, count_rows(db.db_path(), "obs_observations"));
    const auto sessions = observations::ObservationLog(db.db_path()).sessions();
    ASSERT_EQ(1u, sessions.size());
    EXPECT_EQ(std::optional<qlonglong>(sessions[0].id), form.seen[2].session);
    EXPECT_EQ("", form.seen[2].object);

    // From now on a session exists: straight to the session form, prefilled.
    const std::size_t asked = prompts.shown.size();
    QTest::mouseClick(ui.btn_add_observation, Qt::LeftButton);
    EXPECT_EQ(asked, prompts.shown.size());
    ASSERT_EQ(4u, form.seen.size());
    EXPECT_EQ("session", form.seen[3].kind);
    EXPECT_EQ("Marte", form.seen[3].object);
    EXPECT_EQ("Planeta", form.seen[3].category);
}

namespace {

// Runs the wizard to its end and saves the prefilled observation in the active session form, as a
// user pressing Finish and "Guardar Observación en esta Sesión" would.
class SavingSkyMapForm : public SkyMapForm {
public:
    using SkyMapForm::SkyMapForm;
    struct Seen {
        QString kind, object, description;
        std::optional<qlonglong> session;
    };
    std::vector<Seen> seen;

protected:
    int run_modal(QDialog& dialog) override {
        if (auto* wizard = dynamic_cast<NewSessionWizard*>(&dialog)) {
            seen.push_back({"wizard", require<QLineEdit>(*wizard, "txt_obj")->text(),
                            require<QTextEdit>(*wizard, "txt_desc")->toPlainText(), std::nullopt});
            wizard->accept();
            return wizard->result();
        }
        auto* form = dynamic_cast<ActiveSessionForm*>(&dialog);
        EXPECT_NE(nullptr, form);
        if (form != nullptr) {
            seen.push_back({"session", require<QLineEdit>(*form, "txt_obj_name")->text(),
                            require<QTextEdit>(*form, "txt_obs_desc")->toPlainText(),
                            form->selected_session()});
            if (!seen.back().object.isEmpty()) {
                QTest::mouseClick(require<QPushButton>(*form, "btn_add_observation"),
                                  Qt::LeftButton);
            }
        }
        return QDialog::Rejected;
    }
};

} // namespace

// With only an old session in the log, tonight's object is not filed into it unasked: the user
// starts a new session or chooses one, and the right ascension and declination go into their own
// columns, not the description.
TEST_F(SkyMapFormTest, AnOldSessionIsNeverChosenSilently) {
    observations::NewSession old{"Antigua", std::nullopt, "2025-03-07 21:30:00", 2460742.3958333335,
                                 ""};
    const long long old_id = observations::ObservationLog(db.db_path()).create_session(old);
    SavingSkyMapForm form(model);
    form.show_object_info({{"name", "Sirius (HR 2491)"},
                           {"type", "Estrella"},
                           {"ra", 6.75},
                           {"dec", -16.71},
                           {"mag", -1.44}});
    auto* add = require<QPushButton>(form, "btn_add_observation");
    const QStringList offered = {"Nueva Sesión...", "Elegir Sesión Existente...", "Cancelar"};
    const auto stored = [&](const std::string& where) {
        SQLite::Database conn = db::open_database(db.db_path(), SQLite::OPEN_READONLY);
        SQLite::Statement q(conn, "SELECT COUNT(*), MIN(ra_deg), MIN(dec_deg), "
                                  "MAX(ifnull(description, '')) FROM obs_observations WHERE " +
                                      where);
        q.executeStep();
        return std::to_string(q.getColumn(0).getInt()) + " " + q.getColumn(1).getString() + " " +
               q.getColumn(2).getString() + " '" + q.getColumn(3).getString() + "'";
    };
    const std::string in_old = "session_id = " + std::to_string(old_id);

    // Cancelled: nothing opens, nothing is stored.
    prompts.choices.push_back("Cancelar");
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_EQ(1u, prompts.shown.size());
    EXPECT_EQ("choose", prompts.last().kind);
    EXPECT_EQ(offered, prompts.last().choice_buttons);
    EXPECT_TRUE(prompts.last().text.startsWith("Ninguna sesión del diario es de esta noche."));
    EXPECT_TRUE(form.seen.empty());

    // An existing one, chosen: the session form opens on the old session (the only one), the
    // object's coordinates in their columns.
    prompts.choices.push_back("Elegir Sesión Existente...");
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_EQ(1u, form.seen.size());
    EXPECT_EQ("session", form.seen[0].kind);
    EXPECT_EQ(std::optional<qlonglong>(old_id), form.seen[0].session);
    EXPECT_EQ("Sirius (HR 2491)", form.seen[0].object);
    EXPECT_EQ("", form.seen[0].description);
    EXPECT_EQ("1 101.25 -16.71 ''", stored(in_old));

    // A new one: the wizard stores the session with the object as its first observation, and the
    // old session gets nothing more.
    prompts.choices.push_back("Nueva Sesión...");
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_EQ(3u, form.seen.size());
    EXPECT_EQ("wizard", form.seen[1].kind);
    EXPECT_EQ("Sirius (HR 2491)", form.seen[1].object);
    EXPECT_EQ("", form.seen[1].description);
    EXPECT_EQ("session", form.seen[2].kind);
    EXPECT_NE(std::optional<qlonglong>(old_id), form.seen[2].session);
    EXPECT_EQ("1 101.25 -16.71 ''", stored(in_old));
    EXPECT_EQ("1 101.25 -16.71 ''", stored("session_id <> " + std::to_string(old_id)));

    // The new session is tonight's: the next object goes straight into it.
    const std::size_t asked = prompts.shown.size();
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_EQ(4u, form.seen.size());
    EXPECT_EQ(form.seen[2].session, form.seen[3].session);
    EXPECT_EQ(asked + 1, prompts.shown.size()); // only the "guardada" information
    EXPECT_EQ("information", prompts.last().kind);
}

// Another program holds the database locked: the window opens without waiting, says in it that
// it waits for the database and tries again by itself; when the tries are over it says why the
// chart has no stars and offers "Reintentar", which draws the stars and their figures once the
// other program has let go.
TEST_F(SkyMapFormTest, ALockedDatabaseIsAwaitedInTheWindowAndCanBeRetried) {
    std::optional<SQLite::Database> other(std::in_place, db.db_path(), SQLite::OPEN_READWRITE);
    other->exec("BEGIN EXCLUSIVE");
    SkyMapForm form(model);
    form.show();
    auto* view = require<SkyMapView>(form, "view");
    auto* status = require<QLabel>(form, "lbl_db_status");
    auto* retry = require<QPushButton>(form, "btn_retry");
    auto star_items = [&] {
        int n = 0;
        for (QGraphicsItem* item : view->scene()->items()) {
            n += item->data(Qt::UserRole).toMap().value("type").toString() == "Estrella";
        }
        return n;
    };

    EXPECT_EQ(view->stars_state(), SkyMapView::StarsState::Waiting);
    EXPECT_TRUE(status->isVisible());
    EXPECT_TRUE(status->text().startsWith("Esperando a la base de datos…"))
        << status->text().toStdString();
    EXPECT_FALSE(retry->isVisible());
    EXPECT_TRUE(view->stars.empty());

    // The timer's tries, one after the other.
    int tries = 1;
    while (view->stars_state() == SkyMapView::StarsState::Waiting &&
           tries < 2 * SkyMapView::LOAD_TRIES) {
        view->load_stars();
        ++tries;
    }
    EXPECT_EQ(tries, SkyMapView::LOAD_TRIES);
    EXPECT_EQ(view->stars_state(), SkyMapView::StarsState::Unreadable);
    EXPECT_TRUE(status->isVisible());
    EXPECT_TRUE(status->text().contains("No se pudieron leer las estrellas: la base de datos está "
                                        "en uso por otro programa"))
        << status->text().toStdString();
    EXPECT_TRUE(retry->isVisible());
    EXPECT_EQ(star_items(), 0);

    other.reset();
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_EQ(view->stars_state(), SkyMapView::StarsState::Loaded);
    EXPECT_FALSE(status->isVisible());
    EXPECT_FALSE(retry->isVisible());
    EXPECT_EQ(view->stars.size(), STARS.size());
    EXPECT_EQ(star_items(), 3); // all three are bright enough to be selectable
    ASSERT_TRUE(view->constellation_lines.has_value());
    EXPECT_EQ(view->constellation_lines->size(), LINES.size());
}

namespace {

// "Campo del equipo" draws the chosen eyepiece's field as a ring round the selected object, its
// size in the label; a camera's as a rectangle that "Giro" turns; the option off removes it.
TEST_F(SkyMapFormTest, TheEquipmentsFieldIsDrawnAtTheSelectedObject) {
    observations::EquipmentStore store(db::get_db_path());
    observations::Combination c;
    c.telescope_id = store.add(observations::Telescope{0, "Dobson 200", "Newton", 200, 1200, 22});
    c.eyepiece_id = store.add(observations::Eyepiece{0, "Plössl 25", 25, std::nullopt, 52});
    store.set_current(c);
    SkyMapForm form(model);
    SkyMapWidgets ui;
    ASSERT_NO_FATAL_FAILURE(find_widgets(form, ui));
    auto* chk_field = require<QCheckBox>(form, "chk_field");
    auto* label = require<QLabel>(form, "lbl_field");
    form.show_object_info(
        {{"name", "M45"}, {"type", "Estrella"}, {"ra", 3.7833}, {"dec", 24.1167}});
    EXPECT_TRUE(ui.view->field_items().empty()); // off until asked for
    chk_field->setChecked(true);
    ASSERT_EQ(ui.view->field_items().size(), 2u);
    EXPECT_EQ(label->text(), "Plössl 25 en Dobson 200: 1.08° (65′)");
    auto* ring = dynamic_cast<QGraphicsPolygonItem*>(ui.view->field_items()[0]);
    ASSERT_NE(ring, nullptr);
    const QRectF box = ring->polygon().boundingRect();
    // Centred on the object; 1.083° tall, and wider in right ascension by 1 / cos(24.1°).
    EXPECT_NEAR(box.center().x(), 3.7833 * ui.view->scale_ra, 0.01);
    EXPECT_NEAR(box.center().y(), 24.1167 * ui.view->scale_dec, 0.01);
    const double per_deg = std::abs(ui.view->scale_dec);
    EXPECT_NEAR(box.height() / per_deg, 52.0 / 48.0, 0.001);
    EXPECT_NEAR(box.width() / per_deg, 52.0 / 48.0 / std::cos(24.1167 * M_PI / 180), 0.002);

    c.camera_id = store.add(observations::Camera{0, "APS-C", 23.5, 15.6, 3.76, 6248, 4176});
    store.set_current(c);
    require<QSpinBox>(form, "spin_field_turn")->setValue(90);
    EXPECT_EQ(label->text(), "APS-C en Dobson 200: 1.12° × 0.74° (67′ × 45′)");
    const QRectF turned =
        dynamic_cast<QGraphicsPolygonItem*>(ui.view->field_items()[0])->polygon().boundingRect();
    EXPECT_NEAR(turned.height() / per_deg, 1.122, 0.002); // the long side now runs north-south

    chk_field->setChecked(false);
    EXPECT_TRUE(ui.view->field_items().empty());
    EXPECT_TRUE(label->text().isEmpty());
}

} // namespace
