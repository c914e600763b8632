// Runs the fuzz entry point on a fixed number of inputs from a fixed-seed generator, so that
// builds without libFuzzer (g++) still exercise it in the test run.
//   text_fuzz_driver [runs] [seed]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    const long runs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000;
    const unsigned seed = argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 10)) : 1u;
    std::mt19937 rng(seed);
    std::vector<uint8_t> input;
    for (long run = 0; run < runs; ++run) {
        // Mostly short UI strings, now and then a long text.
        const size_t length = run % 100 == 99 ? 2000 + rng() % 8000 : rng() % 64;
        input.resize(length);
        for (auto& b : input) b = uint8_t(rng());
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("%ld inputs\n", runs);
    return 0;
}
