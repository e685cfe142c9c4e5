#include "catalogue/sbdb.hpp"

#include "astro/angles.hpp"
#include "simulation/kepler.hpp"
#include "simulation/solar_system.hpp"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>

namespace sbdb {

sim::OrbitalEl ObjectElements::orbit() const {
    sim::OrbitalEl o;
    o.a = a_au;
    o.e = e;
    o.i_deg = i_deg;
    o.Omega_deg = om_deg;
    o.omega_deg = w_deg;
    o.M0_deg = ma_deg;
    o.epoch_jd = epoch_jd;
    return o;
}

namespace {

[[noreturn]] void fail(const QString& what) {
    throw AnswerError(what.toStdString());
}

QJsonObject root_object(const QByteArray& body) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError) {
        fail(QStringLiteral("la respuesta no es JSON válido (%1 en la posición %2)")
                 .arg(err.errorString())
                 .arg(err.offset));
    }
    if (!doc.isObject()) {
        fail(QStringLiteral("la respuesta no es un objeto JSON"));
    }
    return doc.object();
}

// A value that the service sends as a number or as text holding one; absent or null is empty.
std::optional<double> number_of(const QJsonValue& v, const QString& what) {
    if (v.isUndefined() || v.isNull()) {
        return std::nullopt;
    }
    double x = 0.0;
    bool ok = false;
    if (v.isDouble()) {
        x = v.toDouble();
        ok = true;
    } else if (v.isString()) {
        x = v.toString().trimmed().toDouble(&ok);
    }
    if (!ok || !std::isfinite(x)) {
        const QString shown =
            v.isString() ? v.toString().left(40) : QStringLiteral("(no es texto)");
        fail(QStringLiteral("el valor de '%1' no es un número: %2").arg(what, shown));
    }
    return x;
}

// The magnitude parameters of "phys_par" (asked for with phys-par=1): H and G of an asteroid, M1
// and K1 of a comet. A value that is absent or no finite number is unknown: the orbit is still
// worth storing without it.
astro::Photometry read_photometry(const QJsonObject& root) {
    astro::Photometry out;
    for (const QJsonValue& item : root.value(QLatin1String("phys_par")).toArray()) {
        const QJsonObject par = item.toObject();
        const QString name = par.value(QLatin1String("name")).toString();
        const QJsonValue v = par.value(QLatin1String("value"));
        bool ok = v.isDouble();
        double x = v.toDouble();
        if (v.isString()) {
            x = v.toString().trimmed().toDouble(&ok);
        }
        if (!ok || !std::isfinite(x)) {
            continue;
        }
        if (name == QLatin1String("H")) {
            out.h_mag = x;
        } else if (name == QLatin1String("G")) {
            out.g_slope = x;
        } else if (name == QLatin1String("M1")) {
            out.m1_mag = x;
        } else if (name == QLatin1String("K1")) {
            out.k1 = x;
        }
    }
    return out;
}

QString text_of(const QJsonObject& obj, const char* key) {
    const QJsonValue v = obj.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

QString strip_parens(QString s) {
    s.remove(QLatin1Char('('));
    s.remove(QLatin1Char(')'));
    return s;
}

} // namespace

bool is_comet_designation(const QString& name) {
    // Periodic numbered comets (1P/, 73P-B/) and provisional designations (C/, P/, D/, X/
    // followed by a year, which may be negative for ancient comets).
    static const QRegularExpression re(QStringLiteral("^(\\d+[PD](-[A-Z]{1,2})?/|[CPDX]/-?\\d)"));
    return re.match(name.trimmed()).hasMatch();
}

bool acceptable_name(const QString& name) {
    if (name.isEmpty() || name.size() > MAX_NAME_CHARS) {
        return false;
    }
    return std::none_of(name.cbegin(), name.cend(), [](QChar c) {
        return c.category() == QChar::Other_Control || c.unicode() == 0x2028 ||
               c.unicode() == 0x2029;
    });
}

BodyKeys body_keys(const QString& name) {
    // Provisional designations: "2004 MN4", "A865 SA" (before 1925), survey ones "2040 P-L" and
    // "3138 T-1"; for comets "C/2019 Q4", "P/2010 A2", "C/-146 P1". Standing alone or in
    // parentheses.
    static const QRegularExpression designation(QStringLiteral(
        "(?:^\\(?|\\()((?:[CPDXAI]/-?\\d{1,4} [A-Z]{1,2}\\d*(?:-[A-Z])?)|(?:\\d{4} [A-Z]{2}\\d*)|"
        "(?:[A-Z]\\d{3} [A-Z]{2}\\d*)|(?:\\d{4} (?:P-L|T-[123])))(?=\\)|\\s|$)"));
    // Numbers: "433 Eros", "(4) Vesta", a bare "433"; periodic comets "1P/Halley", "73P-B/...".
    static const QRegularExpression comet_number(
        QStringLiteral("^(\\d+[PDI](?:-[A-Z]{1,2})?)(?:/|$)"));
    static const QRegularExpression asteroid_number(QStringLiteral("^\\(?(\\d+)\\)?(?=\\s|$)"));
    const QString n = name.trimmed();
    BodyKeys keys;
    const QRegularExpressionMatch des = designation.match(n);
    if (des.hasMatch()) {
        keys.designation = des.captured(1);
    }
    if (const auto m = comet_number.match(n); m.hasMatch()) {
        keys.number = m.captured(1);
    } else if (des.hasMatch() && des.capturedStart(0) == 0) {
        // "2004 MN4" starts with a year, not with a number.
    } else if (const auto a = asteroid_number.match(n); a.hasMatch()) {
        keys.number = a.captured(1);
    }
    return keys;
}

bool same_body(const QString& row_name, const QString& full_name) {
    if (row_name.trimmed() == full_name.trimmed()) {
        return true;
    }
    const BodyKeys row = body_keys(row_name);
    const BodyKeys answer = body_keys(full_name);
    return (!answer.number.isEmpty() && row.number == answer.number) ||
           (!answer.designation.isEmpty() && row.designation == answer.designation);
}

std::optional<ObjectElements> read_object(const QByteArray& body) {
    const QJsonObject root = root_object(body);
    const QJsonValue orbit_v = root.value(QLatin1String("orbit"));
    if (!orbit_v.isObject()) {
        return std::nullopt;
    }
    const QJsonObject orbit = orbit_v.toObject();
    const QJsonValue elements_v = orbit.value(QLatin1String("elements"));
    if (!elements_v.isArray() || elements_v.toArray().isEmpty()) {
        return std::nullopt;
    }
    std::map<QString, QJsonValue> by_name;
    for (const QJsonValue& item : elements_v.toArray()) {
        const QJsonObject el = item.toObject();
        const QJsonValue name = el.value(QLatin1String("name"));
        if (name.isString()) {
            by_name.emplace(name.toString(), el.value(QLatin1String("value")));
        }
    }
    auto element = [&by_name](const char* key) -> std::optional<double> {
        const auto it = by_name.find(QLatin1String(key));
        return it == by_name.end() ? std::nullopt : number_of(it->second, QLatin1String(key));
    };

    const QJsonObject object = root.value(QLatin1String("object")).toObject();
    const QJsonValue fullname = object.value(QLatin1String("fullname"));
    if (!fullname.isString() || fullname.toString().trimmed().isEmpty()) {
        fail(QStringLiteral("falta el nombre del objeto (object.fullname)"));
    }
    const std::optional<double> epoch = number_of(orbit.value(QLatin1String("epoch")), "epoch");
    if (!epoch) {
        fail(QStringLiteral("falta la época de la órbita"));
    }

    ObjectElements out;
    out.name = fullname.toString().trimmed();
    if (out.name.size() > MAX_NAME_CHARS) {
        fail(QStringLiteral("el nombre del objeto tiene más de %1 caracteres").arg(MAX_NAME_CHARS));
    }
    if (!acceptable_name(out.name)) {
        fail(QStringLiteral("el nombre del objeto contiene caracteres de control"));
    }
    out.epoch_jd = *epoch;
    out.comet = text_of(object, "kind").startsWith(QLatin1Char('c'), Qt::CaseInsensitive) ||
                is_comet_designation(out.name) || is_comet_designation(text_of(object, "des"));

    const std::optional<double> e = element("e");
    if (!e || *e < 0) {
        fail(QStringLiteral("falta la excentricidad o no es válida"));
    }
    out.e = *e;
    const std::optional<double> a = element("a");
    const std::optional<double> q = element("q");
    if (out.e == 1.0) {
        // A parabola has no semi-major axis: the column holds the perihelion distance.
        if (!q || *q <= 0) {
            fail(QStringLiteral("falta la distancia del perihelio de una órbita parabólica"));
        }
        out.a_au = *q;
    } else if (a) {
        out.a_au = *a;
    } else if (q) {
        out.a_au = *q / (1.0 - out.e);
    }
    if ((out.e < 1.0 && !(out.a_au > 0)) || (out.e > 1.0 && out.a_au == 0.0)) {
        fail(QStringLiteral("falta el semieje mayor o no es válido"));
    }
    out.i_deg = element("i").value_or(0.0);
    out.om_deg = element("om").value_or(0.0);
    out.w_deg = element("w").value_or(0.0);
    if (const auto ma = element("ma")) {
        out.ma_deg = *ma;
    } else if (const auto tp = element("tp")) {
        // Without a mean anomaly, 0 would put the body at perihelion on the epoch date.
        out.ma_deg =
            sim::mean_anomaly_from_perihelion_deg(out.a_au, out.e, *tp, out.epoch_jd, element("n"));
    }
    if (!std::isfinite(out.ma_deg)) {
        fail(QStringLiteral("la anomalía media no se puede calcular"));
    }
    out.photometry = read_photometry(root);
    return out;
}

QStringList read_candidates(const QByteArray& body) {
    const QJsonObject root = root_object(body);
    QStringList names;
    if (root.contains(QLatin1String("list"))) {
        for (const QJsonValue& item : root.value(QLatin1String("list")).toArray()) {
            const QJsonValue name = item.toObject().value(QLatin1String("name"));
            if (name.isString()) {
                names << name.toString();
            }
        }
    } else if (root.contains(QLatin1String("object"))) {
        const QString full = text_of(root.value(QLatin1String("object")).toObject(), "fullname");
        if (!full.isEmpty()) {
            names << full;
        }
    }
    return names;
}

std::optional<std::vector<ListRecord>> read_list(const QByteArray& body) {
    const QJsonObject root = root_object(body);
    const QJsonValue data = root.value(QLatin1String("data"));
    if (!data.isArray()) {
        return std::nullopt;
    }
    std::vector<ListRecord> records;
    for (const QJsonValue& item : data.toArray()) {
        const QJsonArray rec = item.toArray();
        if (rec.size() < 2 || !rec.at(0).isString() || !rec.at(1).isString()) {
            continue;
        }
        records.push_back({rec.at(0).toString().trimmed(), rec.at(1).toString().trimmed()});
    }
    return records;
}

void LocalNames::add(const QString& name) {
    const QString l = name.trimmed().toLower();
    if (exact_.contains(l)) {
        return;
    }
    exact_.insert(l);
    stripped_.insert(strip_parens(l));
    sorted_ << l;
    sorted_valid_ = false;
}

void LocalNames::sort_if_needed() const {
    if (!sorted_valid_) {
        std::sort(sorted_.begin(), sorted_.end());
        sorted_valid_ = true;
    }
}

bool LocalNames::contains(const QString& full, const QString& pdes) const {
    const QString fl = full.trimmed().toLower();
    const QString pl = pdes.trimmed().toLower();
    if (exact_.contains(fl) || stripped_.contains(strip_parens(fl))) {
        return true;
    }
    sort_if_needed();
    // Sorted names: every name with a given prefix follows the first one not below it.
    auto has_prefix = [this](const QString& prefix) {
        const auto it = std::lower_bound(sorted_.cbegin(), sorted_.cend(), prefix);
        return it != sorted_.cend() && it->startsWith(prefix);
    };
    return has_prefix(pl + QLatin1Char(' ')) ||
           has_prefix(QLatin1Char('(') + pl + QStringLiteral(") "));
}

} // namespace sbdb
