#include "catalogue/sbdb.hpp"
#include "simulation/kepler.hpp"
#include "simulation/solar_system.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// An "/sbdb.api" answer with the given elements (name/value pairs as JSON text) and extras.
QByteArray object_answer(const QString& fullname, const QString& kind, const QString& elements,
                         const QString& epoch = QStringLiteral("\"2460600.5\"")) {
    return QStringLiteral("{\"signature\":{\"version\":\"1.3\"},"
                          "\"object\":{\"fullname\":\"%1\",\"kind\":\"%2\",\"des\":\"x\"},"
                          "\"orbit\":{\"epoch\":%3,\"elements\":[%4]}}")
        .arg(fullname, kind, epoch, elements)
        .toUtf8();
}

QString el(const char* name, const QString& value) {
    return QStringLiteral("{\"name\":\"%1\",\"value\":%2,\"units\":null}").arg(name, value);
}

double radius_at(const sbdb::ObjectElements& o, double t) {
    sim::OrbitalEl e = o.orbit();
    e.has = true;
    const astro::Vec3 p = sim::position_at("x", e, t);
    return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
}

} // namespace

// The elements are those of JPL's Small-Body Database answers (433 Eros, 1P/Halley), as text: the
// reader must give each one back as the double it names.
TEST(SbdbObject, ReadsTheElementsOfAnAsteroid) {
    const QByteArray body = object_answer(
        QStringLiteral("433 Eros (A898 PA)"), QStringLiteral("an"),
        el("e", "\"0.2228359407071628\"") + "," + el("a", "\"1.458120998474684\"") + "," +
            el("i", "\"10.82846651399785\"") + "," + el("om", "\"304.2701025753316\"") + "," +
            el("w", "\"178.9297536744151\"") + "," + el("ma", "\"310.5543277370992\"") + "," +
            el("tp", "\"2460688.9\"") + "," + el("per", "null"));
    const auto o = sbdb::read_object(body);
    ASSERT_TRUE(o.has_value());
    EXPECT_EQ(o->name, QStringLiteral("433 Eros (A898 PA)"));
    EXPECT_FALSE(o->comet);
    EXPECT_EQ(o->a_au, 1.458120998474684);
    EXPECT_EQ(o->e, 0.2228359407071628);
    EXPECT_EQ(o->i_deg, 10.82846651399785);
    EXPECT_EQ(o->om_deg, 304.2701025753316);
    EXPECT_EQ(o->w_deg, 178.9297536744151);
    EXPECT_EQ(o->ma_deg, 310.5543277370992); // given: tp is not used
    EXPECT_EQ(o->epoch_jd, 2460600.5);

    // Numbers may come as JSON numbers too, and the epoch as a number; absent angles are 0.
    const auto n = sbdb::read_object(object_answer(QStringLiteral("1 Ceres"), QStringLiteral("an"),
                                                   el("e", "0.0785") + "," + el("a", "2.77"),
                                                   QStringLiteral("2460000.5")));
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(n->e, 0.0785);
    EXPECT_EQ(n->epoch_jd, 2460000.5);
    EXPECT_EQ(n->i_deg, 0.0);
    EXPECT_EQ(n->ma_deg, 0.0);
}

TEST(SbdbObject, ReadsTheMagnitudeParametersOfPhysPar) {
    // The answer's shape with phys-par=1 (as the service sends it for 1P/Halley: M1 5.5, K1 8.0,
    // and the nuclear M2, K2, PC the planner does not use), and an asteroid's H and G.
    auto with_phys = [](const char* name, const char* kind, const QString& pars) {
        QByteArray body = object_answer(QString::fromUtf8(name), QString::fromUtf8(kind),
                                        el("e", "\"0.5\"") + "," + el("a", "\"3.0\""));
        body.chop(1); // the closing brace
        return body + ",\"phys_par\":[" + pars.toUtf8() + "]}";
    };
    const auto halley = sbdb::read_object(
        with_phys("1P/Halley", "cn",
                  el("M1", "\"5.5\"") + "," + el("K1", "\"8.0\"") + "," + el("M2", "\"13.6\"") +
                      "," + el("K2", "\"5.0\"") + "," + el("PC", "\"0.03\"")));
    ASSERT_TRUE(halley.has_value());
    EXPECT_EQ(halley->photometry.m1_mag, 5.5);
    EXPECT_EQ(halley->photometry.k1, 8.0);
    EXPECT_FALSE(halley->photometry.h_mag.has_value());

    const auto eros = sbdb::read_object(
        with_phys("433 Eros (A898 PA)", "an", el("H", "10.38") + "," + el("G", "\"0.46\"")));
    ASSERT_TRUE(eros.has_value());
    EXPECT_EQ(eros->photometry.h_mag, 10.38);
    EXPECT_EQ(eros->photometry.g_slope, 0.46);
    EXPECT_FALSE(eros->photometry.m1_mag.has_value());

    // A value that is no number leaves that parameter unknown; the orbit is still read.
    const auto odd =
        sbdb::read_object(with_phys("1 Ceres", "an", el("H", "\"n/a\"") + "," + el("G", "null")));
    ASSERT_TRUE(odd.has_value());
    EXPECT_EQ(odd->photometry, astro::Photometry{});
    // No phys_par at all: nothing known.
    const auto plain =
        sbdb::read_object(object_answer(QStringLiteral("1 Ceres"), QStringLiteral("an"),
                                        el("e", "0.0785") + "," + el("a", "2.77")));
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->photometry, astro::Photometry{});
}

TEST(SbdbObject, AnswersWithoutElementsAreNotErrors) {
    for (const char* body : {"{}", "{\"list\":[{\"name\":\"x\",\"pdes\":\"1\"}]}",
                             "{\"object\":{\"fullname\":\"x\"},\"orbit\":{}}",
                             "{\"object\":{\"fullname\":\"x\"},\"orbit\":{\"elements\":[]}}",
                             "{\"orbit\":{\"elements\":{}}}", "{\"orbit\":3}"}) {
        EXPECT_FALSE(sbdb::read_object(body).has_value()) << body;
    }
}

TEST(SbdbObject, BadAnswersThrowAndSayWhy) {
    const QString good_els = el("e", "\"0.1\"") + "," + el("a", "\"2.5\"");
    struct Case {
        QByteArray body;
        const char* because;
    } cases[] = {
        {"<html>Service Unavailable</html>", "JSON"},
        {"", "JSON"},
        {"[1,2]", "objeto"},
        {"{\"orbit\":{\"epoch\":\"2460000.5\",\"elements\":[{\"name\":\"e\",\"value\":\"0.1\"}]}}",
         "fullname"},
        {object_answer("X", "an", good_els, "null"), "época"},
        {object_answer("X", "an", good_els, "\"mañana\""), "epoch"},
        {object_answer("X", "an", el("e", "\"0.1\"") + "," + el("a", "\"2.5 AU\"")), "'a'"},
        {object_answer("X", "an", el("e", "\"nan\"") + "," + el("a", "\"2.5\"")), "'e'"},
        {object_answer("X", "an", el("e", "\"0.1\"") + "," + el("a", "\"1e999\"")), "'a'"},
        {object_answer("X", "an", el("e", "\"0.1\"") + "," + el("a", "true")), "'a'"},
        {object_answer("X", "an",
                       el("e", "\"0.1\"") + "," + el("a", "\"2.5\"") + "," + el("i", "\"\"")),
         "'i'"},
        {object_answer("X", "an", el("a", "\"2.5\"")), "excentricidad"},
        {object_answer("X", "an", el("e", "\"-0.1\"") + "," + el("a", "\"2.5\"")), "excentricidad"},
        {object_answer("X", "an", el("e", "\"0.1\"")), "semieje"},
        {object_answer("X", "an", el("e", "\"0.1\"") + "," + el("a", "\"-2.5\"")), "semieje"},
        {object_answer("C/1 X", "cn", el("e", "\"1\"")), "parabólica"},
    };
    for (const auto& c : cases) {
        try {
            (void)sbdb::read_object(c.body);
            ADD_FAILURE() << "accepted: " << c.body.toStdString();
        } catch (const sbdb::AnswerError& e) {
            EXPECT_NE(std::string(e.what()).find(c.because), std::string::npos)
                << e.what() << " for " << c.body.toStdString();
        }
    }
}

TEST(SbdbObject, CometsAreRecognised) {
    struct Case {
        const char* fullname;
        const char* kind;
        bool comet;
    } cases[] = {
        {"1P/Halley", "cn", true},
        {"1P/Halley", "", true}, // designation alone
        {"C/2023 A3 (Tsuchinshan-ATLAS)", "cu", true},
        {"C/2023 A3 (Tsuchinshan-ATLAS)", "an", true},
        {"P/2010 A2 (LINEAR)", "au", true},
        {"D/1993 F2-A (Shoemaker-Levy 9)", "", true},
        {"73P-B/Schwassmann-Wachmann 3", "", true},
        {"Someone", "cp", true}, // kind alone
        {"433 Eros (A898 PA)", "an", false},
        {"2060 Chiron (A977 UB)", "an", false},
        {"3200 Phaethon (1983 TB)", "an", false},
        {"(2004 MN4)", "au", false},
        {"CP/Nothing", "an", false},
    };
    for (const auto& c : cases) {
        const auto o = sbdb::read_object(
            object_answer(c.fullname, c.kind, el("e", "\"0.5\"") + "," + el("a", "3")));
        ASSERT_TRUE(o.has_value());
        EXPECT_EQ(o->comet, c.comet) << c.fullname << " / " << c.kind;
    }
}

// The mean anomaly derived from the time of perihelion must put the body at perihelion at tp in
// the propagator, whatever the kind of orbit; and half a period later at aphelion.
TEST(SbdbObject, MeanAnomalyFromPerihelionTimePlacesTheBodyAtPerihelion) {
    struct Case {
        const char* name;
        QString elements;
        double tp;
        double q; // perihelion distance
    } cases[] = {
        {"1P/Halley",
         el("e", "\"0.9671429084623044\"") + "," + el("a", "\"17.83414429255373\"") + "," +
             el("i", "\"162.2626905791606\"") + "," + el("om", "\"58.42008097656843\"") + "," +
             el("w", "\"111.3324851045177\"") + "," + el("tp", "\"2446467.395317408\""),
         2446467.395317408, 17.83414429255373 * (1 - 0.9671429084623044)},
        {"2P/Encke (q only)",
         el("e", "\"0.8483\"") + "," + el("q", "\"0.3360\"") + "," + el("tp", "\"2460230.2\""),
         2460230.2, 0.3360},
        {"C/2019 Q4 (Borisov)",
         el("e", "\"3.356\"") + "," + el("a", "\"-0.8514\"") + "," + el("q", "\"2.0066\"") + "," +
             el("tp", "\"2458826.05\""),
         2458826.05, 0.8514 * (3.356 - 1)},
        {"C/1980 E1 parabolic",
         el("e", "\"1\"") + "," + el("a", "null") + "," + el("q", "\"3.3639\"") + "," +
             el("tp", "\"2444681.8\""),
         2444681.8, 3.3639},
    };
    for (const auto& c : cases) {
        const auto o = sbdb::read_object(object_answer(c.name, "cn", c.elements));
        ASSERT_TRUE(o.has_value()) << c.name;
        EXPECT_TRUE(o->comet);
        EXPECT_NE(o->ma_deg, 0.0) << c.name; // the epoch is far from tp in every case
        EXPECT_NEAR(radius_at(*o, c.tp), c.q, 1e-6 * c.q) << c.name;
        // A day later the body has left perihelion.
        EXPECT_GT(radius_at(*o, c.tp + 30), c.q * (1 + 1e-6)) << c.name;
        if (o->e < 1) {
            EXPECT_GE(o->ma_deg, 0.0);
            EXPECT_LT(o->ma_deg, 360.0);
            const double half_period = astro::PI / (sim::K_GAUSS / std::pow(o->a_au, 1.5));
            EXPECT_NEAR(radius_at(*o, c.tp + half_period), o->a_au * (1 + o->e), 1e-6 * o->a_au)
                << c.name;
        }
    }
    // The service's own mean motion (deg/day) is used when given.
    EXPECT_DOUBLE_EQ(sim::mean_anomaly_from_perihelion_deg(2.0, 0.1, 100.0, 110.0, 0.5), 5.0);
    EXPECT_DOUBLE_EQ(sim::mean_anomaly_from_perihelion_deg(2.0, 0.1, 110.0, 100.0, 0.5), 355.0);
}

TEST(SbdbCandidates, ListNamesOrTheOneObject) {
    EXPECT_EQ(
        sbdb::read_candidates(
            "{\"list\":[{\"pdes\":\"2P\",\"name\":\"2P/Encke\"},{\"name\":7},{\"pdes\":\"x\"},"
            "{\"name\":\"29P/Schwassmann-Wachmann 1\"}],\"object\":{\"fullname\":\"no\"}}"),
        (QStringList{"2P/Encke", "29P/Schwassmann-Wachmann 1"}));
    EXPECT_EQ(sbdb::read_candidates("{\"object\":{\"fullname\":\"433 Eros (A898 PA)\"}}"),
              QStringList{"433 Eros (A898 PA)"});
    EXPECT_TRUE(
        sbdb::read_candidates("{\"message\":\"specified object was not found\"}").isEmpty());
    EXPECT_THROW(sbdb::read_candidates("not json"), sbdb::AnswerError);
}

TEST(SbdbList, RecordsAreTrimmedAndOddRecordsSkipped) {
    const auto list = sbdb::read_list(
        "{\"fields\":[\"pdes\",\"full_name\"],\"count\":\"4\",\"data\":[[\"1\",\"     1 Ceres "
        "(A801 AA)\"],[\"2\"],[3,\"x\"],\"y\",[\" 4 \",\"     4 Vesta (A807 FA)  \",\"extra\"]]}");
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].pdes, "1");
    EXPECT_EQ((*list)[0].full, "1 Ceres (A801 AA)");
    EXPECT_EQ((*list)[1].pdes, "4");
    EXPECT_EQ((*list)[1].full, "4 Vesta (A807 FA)");

    const auto empty = sbdb::read_list("{\"data\":[]}");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
    EXPECT_FALSE(sbdb::read_list("{\"count\":0}").has_value());
    EXPECT_FALSE(sbdb::read_list("{\"data\":\"none\"}").has_value());
    EXPECT_THROW(sbdb::read_list("{\"data\":[[\"1\",\"x\"]"), sbdb::AnswerError);
}

TEST(SbdbList, AlreadyPresentRules) {
    sbdb::LocalNames local;
    for (const char* n :
         {"  Ceres ", "2 Pallas (A802 FA)", "3 Juno", "(4) Vesta extra", "Eros", "10"}) {
        local.add(n);
    }
    struct Case {
        const char* full;
        const char* pdes;
        bool present;
    } cases[] = {
        {"CERES", "1", true},                   // same name, any case
        {"2 Pallas A802 FA", "2", true},        // equal once parentheses are dropped
        {"Juno (A804 RA)", "3", true},          // a local name starts with "3 "
        {"4 Vesta (A807 FA)", "4", true},       // a local name starts with "(4) "
        {"433 Eros (A898 PA)", "433", false},   // "Eros" alone is not matched here
        {"1 Ceres (A801 AA)", "1", false},      // no local name starts with "1 "
        {"100 Hekate (A868 NA)", "100", false}, // "10" is not "100 "
        {"10 Hygiea", "10", false},             // "10" has no space after it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(local.contains(c.full, c.pdes), c.present) << c.full;
    }
}

TEST(SbdbBodyKeys, NumberAndDesignationOfAName) {
    struct Case {
        const char* name;
        const char* number;
        const char* designation;
    } cases[] = {
        {"85 Io (A865 SA)", "85", "A865 SA"},
        {"  433 Eros (A898 PA) ", "433", "A898 PA"},
        {"(4) Vesta", "4", ""},
        {"433", "433", ""},
        {"99942 Apophis (2004 MN4)", "99942", "2004 MN4"},
        {"(2004 MN4)", "", "2004 MN4"},
        {"2004 MN4", "", "2004 MN4"},
        {"6344 P-L", "", "6344 P-L"},
        {"1P/Halley", "1P", ""},
        {"73P-B/Schwassmann-Wachmann", "73P-B", ""},
        {"C/2019 Q4 (Borisov)", "", "C/2019 Q4"},
        {"P/2010 A2 (LINEAR)", "", "P/2010 A2"},
        {"Eros", "", ""},
        {"22 Kalliope", "22", ""},
        {"Ceres 1", "", ""},
    };
    for (const auto& c : cases) {
        const sbdb::BodyKeys keys = sbdb::body_keys(QString::fromUtf8(c.name));
        EXPECT_EQ(keys.number, QString::fromUtf8(c.number)) << c.name;
        EXPECT_EQ(keys.designation, QString::fromUtf8(c.designation)) << c.name;
    }
}
