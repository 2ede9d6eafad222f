// The headers nearly every test source includes, precompiled once per build
// tree when ZINTH_TEST_PCH is on (CI). Only the test framework and the
// standard library: a test source must still include what it uses, which the
// builds without the precompiled header check.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>
