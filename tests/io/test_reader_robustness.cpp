// Randomized malformed input for the CSV reader and the small-body answer reader: every input is
// either read or refused with the reader's own error, and what is read holds together. The
// sanitizer build of the same checks with libFuzzer lives in tests/fuzz (run.sh).

#include "catalogue/sbdb.hpp"
#include "io/csv.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <random>

namespace {

int iterations() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("ASTRALDA_FUZZ_ITERATIONS", &ok);
    return ok && n > 0 ? n : 20000;
}

// Byte-level damage: flips, insertions of bytes that matter to the readers, cuts and copies.
std::string mutate(std::string s, std::mt19937_64& rng, const std::vector<std::string>& tokens) {
    std::uniform_int_distribution<int> op(0, 5);
    const int steps = std::uniform_int_distribution<int>(1, 6)(rng);
    for (int k = 0; k < steps; ++k) {
        const std::size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
        switch (op(rng)) {
        case 0:
            if (!s.empty() && at < s.size()) {
                s[at] = static_cast<char>(s[at] ^ (1 << (rng() % 8)));
            }
            break;
        case 1:
            s.insert(at, 1, static_cast<char>(rng() % 256));
            break;
        case 2:
            s.insert(at, tokens[rng() % tokens.size()]);
            break;
        case 3:
            s.erase(at, rng() % 16);
            break;
        case 4:
            if (!s.empty()) {
                const std::size_t from = rng() % s.size();
                s.insert(at, s.substr(from, rng() % 32));
            }
            break;
        default:
            s.resize(at);
        }
    }
    return s;
}

} // namespace

TEST(ReaderRobustness, CsvReadsOrRefusesAndRoundTrips) {
    const std::vector<std::string> seeds = {
        "id,name,country,lat,lon,tz\r\n1,Madrid,ES,40.4168,-3.7038,1.0\r\n",
        "a,\"b,c\",\"d \"\"e\"\"\"\r\n\"x\r\ny\",,\r\n",
        "\xEF\xBB\xBFM\xC3\xA1laga,\xE2\x82\xAC\n"};
    const std::vector<std::string> tokens = {",",
                                             "\"",
                                             "\"\"",
                                             "\r\n",
                                             "\r",
                                             "\n",
                                             "\xEF\xBB\xBF",
                                             "\xC3\xA1",
                                             "\xED\xA0\x80",
                                             "\xC0",
                                             "\xF4\x90\x80\x80",
                                             "\xF0\x9F\x8C\x8D"};
    std::mt19937_64 rng(20240601);
    const int n = iterations();
    int parsed = 0;
    for (int k = 0; k < n; ++k) {
        const std::string text =
            mutate(seeds[static_cast<std::size_t>(k) % seeds.size()], rng, tokens);
        std::vector<std::vector<std::string>> records;
        try {
            records = csv::parse(text);
        } catch (const csv::CsvError&) {
            continue;
        }
        ++parsed;
        ASSERT_TRUE(csv::is_valid_utf8(text));
        if (!records.empty() && !records[0].empty() && records[0][0].starts_with("\xEF\xBB\xBF")) {
            continue; // written unquoted, a leading U+FEFF reads back as a byte-order mark
        }
        std::string again;
        for (const auto& r : records) {
            again += csv::format_record(r);
        }
        ASSERT_EQ(csv::parse(again), records) << testing::PrintToString(text);
    }
    std::cout << "csv: " << n << " inputs, " << parsed << " read, " << n - parsed << " refused\n";
    EXPECT_GT(parsed, 0);
    EXPECT_LT(parsed, n);
}

TEST(ReaderRobustness, SmallBodyAnswersAreReadOrRefused) {
    const std::vector<std::string> seeds = {
        R"j({"object":{"fullname":"433 Eros (A898 PA)","kind":"an"},"orbit":{"epoch":"2460600.5",)j"
        R"j("elements":[{"name":"e","value":"0.2228"},{"name":"a","value":"1.458"},)j"
        R"j({"name":"i","value":"10.8"},{"name":"ma","value":"310.5"},{"name":"tp","value":"2460688.9"}]}})j",
        R"j({"object":{"fullname":"1P/Halley","kind":"cn"},"orbit":{"epoch":2439875.5,"elements":[)j"
        R"j({"name":"e","value":"0.967"},{"name":"a","value":"17.83"},{"name":"tp","value":"2446467.39"}]}})j",
        R"j({"object":{"fullname":"C/1980 E1","kind":"cn"},"orbit":{"epoch":"2444600.5","elements":[)j"
        R"j({"name":"e","value":"1"},{"name":"a","value":null},{"name":"q","value":"3.36"},)j"
        R"j({"name":"tp","value":"2444681.8"}]}})j",
        R"j({"list":[{"pdes":"2P","name":"2P/Encke"}],"data":[["1","  1 Ceres"],["2","2 Pallas"]]})j"};
    const std::vector<std::string> tokens = {
        "null",    "true",  "[]",    "{}",    "\"\"",  "1e999",   "-1",     "\"nan\"",
        "\"inf\"", "0",     "\"0\"", "\"e\"", "\"a\"", "\"q\"",   "\"tp\"", "\"ma\"",
        "\"n\"",   "\"1\"", ",",     ":",     "\"",    "\\u0000", "\xFF",   "[[\"1\",\"x\"]]"};
    std::mt19937_64 rng(7);
    const int n = iterations();
    int objects = 0;
    int refused = 0;
    for (int k = 0; k < n; ++k) {
        const std::string raw =
            mutate(seeds[static_cast<std::size_t>(k) % seeds.size()], rng, tokens);
        const QByteArray body = QByteArray::fromStdString(raw);
        try {
            if (const auto o = sbdb::read_object(body)) {
                ++objects;
                for (double v :
                     {o->a_au, o->e, o->i_deg, o->om_deg, o->w_deg, o->ma_deg, o->epoch_jd}) {
                    ASSERT_TRUE(std::isfinite(v)) << raw;
                }
                ASSERT_FALSE(o->name.isEmpty());
                ASSERT_GE(o->e, 0.0);
                ASSERT_TRUE(o->e >= 1 || o->a_au > 0) << raw;
                ASSERT_TRUE(o->e != 1 || o->a_au > 0) << raw;
            }
        } catch (const sbdb::AnswerError&) {
            ++refused;
        }
        try {
            sbdb::LocalNames local;
            const QStringList names = sbdb::read_candidates(body);
            for (const QString& name : names) {
                local.add(name);
            }
            for (const QString& name : names) {
                ASSERT_TRUE(local.contains(name, QString()));
            }
            (void)sbdb::read_list(body);
        } catch (const sbdb::AnswerError&) {
        }
    }
    std::cout << "sbdb: " << n << " inputs, " << objects << " orbits read, " << refused
              << " refused\n";
    EXPECT_GT(objects, 0);
    EXPECT_GT(refused, 0);
}
