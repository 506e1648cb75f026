// Shared helpers of the tally's tests.
#include "test_support.h"

#include "velmoor/tally/exceptions.h"
#include "velmoor/tally/held_run.h"
#include "velmoor/tally/streamed_run.h"
#include "velmoor_test/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace velmoor::test {

ScratchDir::ScratchDir() = default;
ScratchDir::~ScratchDir() = default;

void ScratchDir::SetUp()
{
    previous_ = std::filesystem::current_path();
    scratch_ = std::make_unique<velmoor_test::TempDir>();
    dir = scratch_->path();
    std::filesystem::current_path(dir);
}

void ScratchDir::TearDown()
{
    std::filesystem::current_path(previous_);
    scratch_.reset();
}

void ScratchDir::writeFile(const std::string& name, std::string_view data) const
{
    std::ofstream out(dir / velmoor_test::utf8Path(name), std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    ASSERT_TRUE(out.good()) << name;
}

std::string hex(std::string_view data)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : data) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

namespace {

class CollectingReport final : public ReportWriter {
public:
    std::string bytes;
    void writeReport(const char* data, std::size_t size) override { bytes.append(data, size); }
};

} // namespace

OutsideRun streamedRunOf(const std::string& fileName)
{
    OutsideRun r;
    CollectingReport report;
    try {
        const StreamedRunResult result =
            streamedRun(fileName, report, [&](std::string_view line) { r.source.emplace_back(line); });
        r.openResult = result.openResult;
        r.total = formatTotal(result.total);
    } catch (const Exception& e) {
        r.error = e.message();
    }
    // Every report line ends in LF, and no line holds one.
    std::size_t start = 0;
    for (std::size_t lf = report.bytes.find('\n'); lf != std::string::npos; lf = report.bytes.find('\n', start)) {
        r.output.push_back(report.bytes.substr(start, lf - start));
        start = lf + 1;
    }
    if (start != report.bytes.size()) r.error += " [report does not end in LF]";
    return r;
}

OutsideRun heldRunOf(const std::string& fileName)
{
    OutsideRun r;
    try {
        HeldRun run(fileName);
        r.openResult = run.openResult();
        run.forEachSourceLine([&](std::string_view line) { r.source.emplace_back(line); });
        run.forEachOutputLine([&](std::string_view line) { r.output.emplace_back(line); });
        r.total = formatTotal(run.total());
    } catch (const Exception& e) {
        r.error = e.message();
    }
    return r;
}

} // namespace velmoor::test
