// The sky chart's deep-sky objects and Milky Way: which objects are drawn at which limit and
// zoom and at what size, what a click on one selects and shows, the toggle and the limit of the
// window, "Añadir a Esta Noche"/"Añadir a Observación" for one, and the Milky Way's band and a
// patch across 0 h filled where they lie.

#include "database/schema_sql.hpp"
#include "forms/deep_sky_layer.hpp"
#include "forms/sky_map_form.hpp"
#include "observations/observing_list.hpp"
#include "sky_map_fixture.hpp"
#include "store/model_store.hpp"
#include "support/require.hpp"
#include "support/scripted_prompts.hpp"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGraphicsPathItem>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <optional>

using namespace sky_test;

namespace {

using catalogue::DeepSkyFamily;
using Symbol = DeepSkyLayer::Symbol;

// A database with one star beside M 31, a few deep-sky objects of several families and
// magnitudes, and a Milky Way of one band round the sky (its two edges at +10° and -10°) and a
// brighter patch across 0 h.
class DeepSkyChart : public testing::Test {
protected:
    DeepSkyChart()
        : db({{3092, "Mirach (β And)", 0.7, 41.25, 4.5, 1.6}}, {}),
          model(store::load_model(db.db_path())) {
        SQLite::Database sql(db.db_path(), SQLite::OPEN_READWRITE);
        sql.exec(db::sql::DEEP_SKY_SCRIPT);
        sql.exec("INSERT INTO dsos(id, designation, other, messier, type, ra_hours, dec_deg, "
                 "magnitude, major_arcmin, minor_arcmin, name_en, name_es) VALUES "
                 "(1, 'NGC 224', 'M 31', 31, 's', 0.7123, 41.26875, 3.44, 189.1, 61.7, "
                 "'Andromeda Galaxy', 'Galaxia Andrómeda'),"
                 "(2, 'NGC 6720', 'M 57', 57, 'pn', 18.8932, 33.0292, 8.8, 3.8, NULL, "
                 "'Ring Nebula', NULL),"
                 "(3, 'NGC 7000', NULL, NULL, 'en', 20.98, 44.33, NULL, 120, 100, NULL, NULL),"
                 "(4, 'UGC 1', NULL, NULL, 's', 6.0, 60.0, 12.5, 1.0, 0.5, NULL, NULL)");
        sql.exec("INSERT INTO milky_way(level, polygon, ring, seq, ra_hours, dec_deg) VALUES "
                 "(1, 0, 0, 0, 0.0, 10), (1, 0, 0, 1, 6.0, 10), (1, 0, 0, 2, 12.0, 10), "
                 "(1, 0, 0, 3, 18.0, 10), (1, 0, 0, 4, 23.9, 10),"
                 "(1, 0, 1, 0, 0.0, -10), (1, 0, 1, 1, 6.0, -10), (1, 0, 1, 2, 12.0, -10), "
                 "(1, 0, 1, 3, 18.0, -10), (1, 0, 1, 4, 23.9, -10),"
                 "(2, 0, 0, 0, 23.5, 30), (2, 0, 0, 1, 0.5, 30), (2, 0, 0, 2, 0.5, 40), "
                 "(2, 0, 0, 3, 23.5, 40)");
    }
    QPointF at(double ra_hours, double dec_deg) const {
        return {ra_hours * RA_SCALE, dec_deg * DEC_SCALE};
    }

    SkyDb db;
    sim::SolarSystem model;
    testing_support::ScriptedPrompts prompts;
};

TEST(DeepSkyLayer, ObjectsAreShownByMagnitudeAndSizedWhenLargerThanTheSymbol) {
    Symbol bright;
    bright.magnitude = 8.0;
    Symbol unmeasured_large;
    unmeasured_large.major_arcmin = 60.0;
    Symbol unmeasured_small;
    unmeasured_small.major_arcmin = 59.0;
    Symbol unmeasured_messier;
    unmeasured_messier.messier = true;
    const struct {
        const char* what;
        const Symbol* symbol;
        double limit;
        bool shown;
    } cases[] = {
        {"at the limit", &bright, 8.0, true},
        {"fainter than the limit", &bright, 7.9, false},
        {"no magnitude, a degree wide, deep chart", &unmeasured_large, 9.0, true},
        {"no magnitude, a degree wide, shallow chart", &unmeasured_large, 8.9, false},
        {"no magnitude, smaller", &unmeasured_small, 14.0, false},
        {"no magnitude, Messier's", &unmeasured_messier, 0.0, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeepSkyLayer::shown(*c.symbol, c.limit), c.shown) << c.what;
    }

    Symbol galaxy;
    galaxy.family = DeepSkyFamily::Galaxy;
    galaxy.width_units = 10.0;
    galaxy.height_units = 4.0;
    Symbol cluster = galaxy;
    cluster.family = DeepSkyFamily::OpenCluster;
    const struct {
        const char* what;
        const Symbol* symbol;
        double px_per_unit;
        QSizeF size;
    } sizes[] = {
        {"small galaxy: the fixed ellipse", &galaxy, 0.5, {11.0, 5.5}},
        {"small cluster: the fixed circle", &cluster, 0.9, {9.0, 9.0}},
        {"zoomed in: its own size", &galaxy, 2.0, {20.0, 8.0}},
        {"thin at this zoom: three pixels high at least", &cluster, 1.0, {10.0, 4.0}},
        {"just smaller than the symbol", &cluster, 0.85, {9.0, 9.0}},
    };
    for (const auto& c : sizes) {
        const QSizeF got = DeepSkyLayer::size_px(*c.symbol, c.px_per_unit);
        EXPECT_DOUBLE_EQ(got.width(), c.size.width()) << c.what;
        EXPECT_DOUBLE_EQ(got.height(), c.size.height()) << c.what;
    }
    galaxy.height_units = 1.0;
    EXPECT_DOUBLE_EQ(DeepSkyLayer::size_px(galaxy, 2.0).height(), 3.0);
}

TEST_F(DeepSkyChart, AClickSelectsTheObjectByLimitZoomAndToggle) {
    SkyMapView view(model);
    view.update_sky();
    view.resize(800, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_NE(view.deep_sky_layer, nullptr);
    QSignalSpy spy(&view, &SkyMapView::object_selected);
    const auto click = [&](QPointF scene_point) {
        view.centerOn(scene_point);
        const int before = spy.count();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                          view.mapFromScene(scene_point) + QPoint(1, 1));
        return spy.count() > before ? spy.last().at(0).toMap() : QVariantMap();
    };

    // M 31 before the star a pixel from it; the record carries what the window shows.
    const QVariantMap m31 = click(at(0.7123, 41.26875));
    EXPECT_EQ(m31.value("name").toString(), "M 31");
    EXPECT_EQ(m31.value("type").toString(), "Cielo Profundo");
    EXPECT_EQ(m31.value("designation").toString(), "NGC 224");
    EXPECT_EQ(m31.value("other").toString(), "M 31");
    EXPECT_EQ(m31.value("name_es").toString(), "Galaxia Andrómeda");
    EXPECT_EQ(m31.value("kind").toString(), "galaxia espiral");
    EXPECT_DOUBLE_EQ(m31.value("mag").toDouble(), 3.44);
    EXPECT_DOUBLE_EQ(m31.value("major_arcmin").toDouble(), 189.1);
    EXPECT_DOUBLE_EQ(m31.value("minor_arcmin").toDouble(), 61.7);
    EXPECT_DOUBLE_EQ(m31.value("ra").toDouble(), 0.7123);
    // A large object without a magnitude waits for a chart deep enough (magnitude 9: twice the
    // opening zoom) and has none in its record; a round object's minor axis is its major one.
    EXPECT_TRUE(click(at(20.98, 44.33)).isEmpty());
    view.scale(2, 2);
    const QVariantMap ngc7000 = click(at(20.98, 44.33));
    const QVariantMap m57 = click(at(18.8932, 33.0292));
    view.resetTransform();
    EXPECT_EQ(ngc7000.value("name").toString(), "NGC 7000");
    EXPECT_FALSE(ngc7000.contains("mag"));
    EXPECT_EQ(m57.value("minor_arcmin").toDouble(), 3.8);

    // Brighter than the limit only: the star is left under the click.
    view.set_deep_sky_magnitude_limit(3.0);
    EXPECT_EQ(click(at(0.7123, 41.26875)).value("name").toString(), "Mirach (β And)");
    view.set_deep_sky_magnitude_limit(14.0);
    // A galaxy of magnitude 12.5 waits for the zoom: magnitude 8 at the opening zoom, one more
    // for each doubling.
    EXPECT_TRUE(click(at(6.0, 60.0)).isEmpty());
    EXPECT_DOUBLE_EQ(view.deep_sky_layer->limit_at(1.0), 8.0);
    EXPECT_DOUBLE_EQ(view.deep_sky_layer->limit_at(16.0), 12.0);
    view.scale(32, 32);
    EXPECT_EQ(click(at(6.0, 60.0)).value("name").toString(), "UGC 1");
    view.resetTransform();
    // Hidden: nothing of them is picked; shown again without a rebuild.
    QGraphicsItem* layer = view.deep_sky_layer;
    view.set_show_deep_sky(false);
    EXPECT_EQ(click(at(0.7123, 41.26875)).value("name").toString(), "Mirach (β And)");
    view.set_show_deep_sky(true);
    EXPECT_EQ(view.deep_sky_layer, layer);
    EXPECT_EQ(click(at(0.7123, 41.26875)).value("name").toString(), "M 31");
    // Kept through a rebuild.
    view.set_deep_sky_magnitude_limit(3.0);
    view.clear_chart();
    view.update_sky();
    EXPECT_DOUBLE_EQ(view.deep_sky_layer->magnitude_limit(), 3.0);
    view.close();
}

TEST_F(DeepSkyChart, TheMilkyWayFillsItsBandAndAPatchAcrossZeroHours) {
    SkyMapView view(model);
    view.update_sky();
    ASSERT_EQ(view.milky_way_items.size(), 2U); // one fill per level
    const auto* band = qgraphicsitem_cast<QGraphicsPathItem*>(view.milky_way_items[0]);
    const auto* patch = qgraphicsitem_cast<QGraphicsPathItem*>(view.milky_way_items[1]);
    ASSERT_NE(band, nullptr);
    ASSERT_NE(patch, nullptr);
    const struct {
        const char* what;
        const QGraphicsPathItem* fill;
        double ra_hours, dec_deg;
        bool filled;
    } cases[] = {
        {"band at 6 h", band, 6.0, 0.0, true},
        {"band at 23.95 h, between its last point and its first", band, 23.95, 0.0, true},
        {"north of the band", band, 6.0, 30.0, false},
        {"south of the band", band, 6.0, -30.0, false},
        {"far north of the band", band, 6.0, 80.0, false},
        {"patch east of 0 h", patch, 0.3, 35.0, true},
        {"patch west of 0 h", patch, 23.7, 35.0, true},
        {"not across the chart", patch, 12.0, 35.0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.fill->path().contains(at(c.ra_hours, c.dec_deg)), c.filled) << c.what;
    }
    // Beneath everything: drawn first.
    const auto items = view.scene()->items(Qt::AscendingOrder);
    EXPECT_EQ(items.front(), view.milky_way_items[0]);
    // Translucent: the stars and the lines show through.
    EXPECT_LT(band->brush().color().alpha(), 64);
}

TEST_F(DeepSkyChart, TheWindowShowsTheRecordAndAddsTheObject) {
    class Recording : public SkyMapForm {
    public:
        using SkyMapForm::SkyMapForm;
        std::vector<ObservedObject> opened;

    protected:
        void open_observation_form(const ObservedObject& object) override {
            opened.push_back(object);
        }
    } form(model);
    form.update_view();
    auto* view = require<SkyMapView>(form, "view");
    auto* chk = require<QCheckBox>(form, "chk_deep_sky");
    auto* spin = require<QDoubleSpinBox>(form, "spin_deep_sky_mag");
    auto* txt_info = require<QTextEdit>(form, "txt_info");
    EXPECT_EQ(chk->text(), "Objetos de Cielo Profundo");
    EXPECT_TRUE(chk->isChecked());
    EXPECT_DOUBLE_EQ(spin->value(), view->deep_sky_magnitude_limit);

    spin->setValue(6.5);
    EXPECT_DOUBLE_EQ(view->deep_sky_layer->magnitude_limit(), 6.5);
    chk->setChecked(false);
    EXPECT_FALSE(view->deep_sky_layer->isVisible());
    EXPECT_FALSE(spin->isEnabled());
    chk->setChecked(true);
    EXPECT_TRUE(view->deep_sky_layer->isVisible());

    form.show_object_info(view->deep_sky_record(0));
    EXPECT_EQ(
        txt_info->toPlainText().split('\n').mid(0, 5),
        QStringList({"Designación: NGC 224 (M 31)", "Nombre: Galaxia Andrómeda / Andromeda Galaxy",
                     "Tipo: galaxia espiral", "Magnitud: 3.4", "Tamaño: 189.1 × 61.7′"}));
    EXPECT_TRUE(txt_info->toPlainText().contains("Constelación: Andrómeda"));
    // The same record whatever the process locale.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    form.show_object_info(view->deep_sky_record(1));
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(txt_info->toPlainText().split('\n').mid(0, 5),
              QStringList({"Designación: NGC 6720 (M 57)", "Nombre: Ring Nebula",
                           "Tipo: nebulosa planetaria", "Magnitud: 8.8", "Tamaño: 3.8′"}));
    EXPECT_TRUE(txt_info->toPlainText().contains("Constelación: Lira"));

    form.show_object_info(view->deep_sky_record(0));
    QTest::mouseClick(require<QPushButton>(form, "btn_add_tonight"), Qt::LeftButton);
    const auto listed = observations::ObservingList(db.db_path()).entries();
    ASSERT_EQ(listed.size(), 1U);
    EXPECT_EQ(listed.front().name, "M 31");
    QTest::mouseClick(require<QPushButton>(form, "btn_add_observation"), Qt::LeftButton);
    ASSERT_EQ(form.opened.size(), 1U);
    EXPECT_EQ(form.opened.front().name, "M 31");
    EXPECT_EQ(form.opened.front().category, "Cielo Profundo (DSO)");
    EXPECT_DOUBLE_EQ(form.opened.front().ra_deg, 0.7123 * 15.0);
    EXPECT_DOUBLE_EQ(form.opened.front().dec_deg, 41.26875);
}

} // namespace
