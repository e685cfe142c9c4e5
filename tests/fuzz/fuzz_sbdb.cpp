// libFuzzer target for the small-body answer reader: any body is read or refused with
// AnswerError, and what is read is a usable orbit. Built by run.sh, not by the main build.

#include "catalogue/sbdb.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        if (const auto o = sbdb::read_object(body)) {
            const double values[] = {o->a_au,  o->e,      o->i_deg,   o->om_deg,
                                     o->w_deg, o->ma_deg, o->epoch_jd};
            for (double v : values) {
                if (!std::isfinite(v)) {
                    std::abort();
                }
            }
            // A mean anomaly sent by the service is kept as sent (the propagator reduces it).
            if (o->name.isEmpty() || o->e < 0 || (o->e < 1 && !(o->a_au > 0)) ||
                (o->e > 1 && o->a_au == 0) || (o->e == 1 && !(o->a_au > 0))) {
                std::abort();
            }
        }
    } catch (const sbdb::AnswerError&) {
    }
    try {
        const QStringList names = sbdb::read_candidates(body);
        sbdb::LocalNames local;
        for (const QString& n : names) {
            local.add(n);
        }
        for (const QString& n : names) {
            if (!local.contains(n, QString())) {
                std::abort(); // a name is always present among names that include it
            }
        }
    } catch (const sbdb::AnswerError&) {
    }
    try {
        (void)sbdb::read_list(body);
    } catch (const sbdb::AnswerError&) {
    }
    return 0;
}
