/* The order of an answer's rows, checked against a plain stable sort of the same keys. */
#include "platform/hub/order/hubkeyorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace
{

// Builds the reference order as indices into `keys`, not as sorted keys: {"b", "a", "b"} gives {1,
// 0, 2}.
std::vector<std::uint32_t> expectedOrder(const std::vector<std::string> &keys)
{
    std::vector<std::uint32_t> order(keys.size());
    for (std::uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Stability keeps equal keys in index order, which is the arrival half of the rule.
    // std::string compares bytes as unsigned, so "\xff" sorts after "ab", and a prefix sorts
    // before the longer key.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    return order;
}

// Packs the keys end to end into one buffer and notes where each begins: {"ab", "", "c"} becomes
// "abc" with starts {0, 2, 2, 3}.
std::vector<std::uint32_t> orderOf(const std::vector<std::string> &keys)
{
    std::string bytes;
    std::vector<std::size_t> starts;
    for (const std::string &key : keys) {
        starts.push_back(bytes.size());
        bytes += key;
    }
    // The closing offset gives the last key its end, so n keys have n + 1 starts and an empty list
    // still has one, 0.
    starts.push_back(bytes.size());
    return hub::orderByKey(hub::KeyList{bytes, starts});
}

/* Random keys: a shared prefix of `prefix` bytes, then up to `tail` bytes from `alphabet`. */
std::vector<std::string> randomKeys(std::size_t count, std::size_t prefix, std::size_t tail,
                                    const std::string &alphabet)
{
    // The fixed seed gives the same keys on every run, so a failure can be repeated.
    std::mt19937 random(12345);
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < count; ++i) {
        std::string key(prefix, 'p');
        // From 0 to `tail` inclusive, so some keys are the bare prefix.
        std::size_t length = random() % (tail + 1);
        for (std::size_t j = 0; j < length; ++j)
            key.push_back(alphabet[random() % alphabet.size()]);
        keys.push_back(key);
    }
    return keys;
}

struct OrderCase {
    const char *what;
    // A function, so the keys are built when the case runs, not when it is registered.
    std::function<std::vector<std::string>()> keys;
};

// GoogleTest finds this by argument lookup and prints the case's name in place of the object's
// bytes.
void PrintTo(const OrderCase &c, std::ostream *out)
{
    *out << c.what;
}

class KeyOrder : public testing::TestWithParam<OrderCase>
{
};

TEST_P(KeyOrder, IsBytewiseThenByArrival)
{
    const std::vector<std::string> keys = GetParam().keys();
    EXPECT_EQ(orderOf(keys), expectedOrder(keys)) << GetParam().what;
}

// The explicit length is needed: without it the string would end at the zero byte and the alphabet
// would be just "ab".
const std::string kBytes("ab\0\xff", 4);

INSTANTIATE_TEST_SUITE_P(
    Hub, KeyOrder,
    testing::Values(
        OrderCase{"none", [] { return std::vector<std::string>{}; }},
        OrderCase{"prefixes, zero bytes and high bytes",
                  [] {
                      // "ab" and "" come twice so that arrival has to decide. The strings with
                      // zero bytes carry their length, since a plain literal would be cut to "ab".
                      return std::vector<std::string>{"ab",
                                                      std::string("ab\0", 3),
                                                      "a",
                                                      "",
                                                      std::string("ab\0\0\0\0\0\0\0", 9),
                                                      "abcdefgh",
                                                      "abcdefghi",
                                                      "abcdefg",
                                                      "\xff",
                                                      "ab",
                                                      "",
                                                      "\x7f"};
                  }},
        OrderCase{"short random keys of few bytes", [] { return randomKeys(3000, 0, 5, kBytes); }},
        OrderCase{"a shared prefix longer than a window",
                  [] { return randomKeys(3000, 13, 4, kBytes); }},
        OrderCase{"tails either side of the deepest window",
                  [] { return randomKeys(2000, 60, 9, kBytes); }},
        OrderCase{"many equal long keys", [] { return randomKeys(500, 200, 1, "a"); }},
        OrderCase{"names as a hub has them", [] {
                      std::vector<std::string> keys;
                      // 7919 shares no factor with 500, so the host numbers come scattered and
                      // each turns up four times in the 2000 keys. With two suffixes to share
                      // among four, equal keys are certain.
                      for (int i = 0; i < 2000; ++i)
                          keys.push_back("host" + std::to_string(1000000 + (i * 7919) % 500) + ":" +
                                         std::string(i % 3 ? "WV" : "KP"));
                      return keys;
                  }}));

} // namespace
