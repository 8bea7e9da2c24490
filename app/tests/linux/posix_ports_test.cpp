#include "linux/posix_ports.hpp"

#include <gtest/gtest.h>

#include "data/release_info.hpp"

namespace tesmo {
namespace {

TEST(PosixPorts, WithoutTheSigningToolTheRealPortsReportUnsigned) {
  // On this machine the real tool does not exist, so the real ports report unsigned.
  linux_platform::ProcessEnvironment real_env;
  linux_platform::PosixProcessRunner real_runner;
  EXPECT_EQ(release_info(real_env, real_runner).signature, SignatureInfo{});
}

TEST(PosixProcessRunner, CollectsBothOutputsAndTheExitStatus) {
  linux_platform::PosixProcessRunner runner;
  auto out = runner.run("/bin/sh", {"-c", "printf out; printf err >&2; exit 3"});
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_EQ(out->standard_output, "out");
  EXPECT_EQ(out->standard_error, "err");
  EXPECT_EQ(out->exit_status, 3);
  EXPECT_FALSE(runner.run("sh", {"-c", "true"}).has_value()) << "no PATH lookup";
  EXPECT_FALSE(runner.run("/nonexistent/tool", {}).has_value());
}

}  // namespace
}  // namespace tesmo
