// Number extraction, one form of number text per benchmark: time per line.
#include "velmoor/tally/line_parse.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

enum Form { kPlain, kThousands, kSigned, kHex, kBinary, kOctal, kNoComma, kBadDigit, kOverflow, kCommentOrBlank };

std::string withSeparators(std::uint32_t v)
{
    std::string digits = std::to_string(v), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string binary(std::uint32_t v)
{
    std::string s;
    do {
        s.insert(s.begin(), static_cast<char>('0' + (v & 1)));
        v >>= 1;
    } while (v != 0);
    return s;
}

// 4096 lines of one form with varying values, so the branches see real data.
std::vector<std::string> linesOf(Form form)
{
    std::mt19937 rng(static_cast<unsigned>(form) + 7);
    std::vector<std::string> lines;
    char buf[64];
    for (int i = 0; i < 4096; ++i) {
        const std::uint32_t v = 10 + rng() % 9999990;
        switch (form) {
        case kPlain:
            lines.push_back("Alabama," + std::to_string(v));
            break;
        case kThousands:
            lines.push_back("Alabama," + withSeparators(v));
            break;
        case kSigned:
            lines.push_back(std::string("Alabama, ") + (i % 2 ? "-" : "+") + std::to_string(v) + " ");
            break;
        case kHex:
            std::snprintf(buf, sizeof buf, i % 2 ? "Alabama,$%X" : "Alabama,0x%x", v);
            lines.push_back(buf);
            break;
        case kBinary:
            lines.push_back("Alabama,%" + binary(v));
            break;
        case kOctal:
            std::snprintf(buf, sizeof buf, "Alabama,&%o", v);
            lines.push_back(buf);
            break;
        case kNoComma:
            lines.push_back("Alabama " + std::to_string(v));
            break;
        case kBadDigit:
            lines.push_back("Alabama," + std::to_string(v) + "a");
            break;
        case kOverflow:
            lines.push_back("Alabama," + std::to_string(v) + "000000000");
            break;
        case kCommentOrBlank:
            lines.push_back(i % 2 ? std::string() : "* " + std::to_string(v));
            break;
        }
    }
    return lines;
}

void parseLines(benchmark::State& state, Form form)
{
    const auto lines = linesOf(form);
    std::int64_t sum = 0;
    for (auto _ : state) {
        for (const auto& line : lines) {
            // As the run does it: the category first, the number for ordinary lines only.
            if (velmoor::bCatLine(line) == velmoor::kOrdinaryLine) sum += velmoor::iParseLine(line);
        }
    }
    benchmark::DoNotOptimize(sum);
    const auto n = static_cast<double>(state.iterations() * lines.size());
    state.SetItemsProcessed(static_cast<std::int64_t>(n));
    state.counters["per_line"] = benchmark::Counter(n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One benchmark per form, named after it.
const int kRegistered = [] {
    const std::pair<const char*, Form> forms[] = {{"plain", kPlain},
                                                  {"thousands", kThousands},
                                                  {"signed", kSigned},
                                                  {"hex", kHex},
                                                  {"binary", kBinary},
                                                  {"octal", kOctal},
                                                  {"fail_no_comma", kNoComma},
                                                  {"fail_bad_digit", kBadDigit},
                                                  {"fail_overflow", kOverflow},
                                                  {"comment_or_blank", kCommentOrBlank}};
    for (const auto& [name, form] : forms)
        benchmark::RegisterBenchmark((std::string("BM_ParseLine/") + name).c_str(),
                                     [form = form](benchmark::State& s) { parseLines(s, form); });
    return 0;
}();

} // namespace
