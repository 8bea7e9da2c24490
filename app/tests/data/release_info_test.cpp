#include "data/release_info.hpp"

#include <gtest/gtest.h>

#include "fake/fake_environment.hpp"
#include "fake/fake_process_runner.hpp"

namespace tesmo {
namespace {

TEST(SignatureParser, ReadsTheKindFromSampleToolOutput) {
  struct Case {
    const char* name;
    std::string text;
    SignatureInfo expected;
  };
  const Case cases[] = {
      {"nothing signed", "Executable=/opt/tesmo/bin/tesmo\n\ncode object is not signed at all\n", {}},
      {"ad hoc",
       "Executable=/Applications/Tesmo.app/Contents/MacOS/tesmo\nIdentifier=app.tesmo.Tesmo\n"
       "Format=app bundle with Mach-O thin (arm64)\nCodeDirectory v=20400 size=1234 flags=0x2(adhoc)\n"
       "Signature=adhoc\nInfo.plist entries=25\nTeamIdentifier=not set\nSealed Resources version=2\n",
       {true, "adhoc", std::nullopt, std::nullopt}},
      {"developer id, first authority wins",
       "\nExecutable=/Applications/Tesmo.app/Contents/MacOS/tesmo\r\n"
       "Authority=Developer ID Application: Example Maker (AB12CD34EF)\r\n"
       "Authority=Developer ID Certification Authority\r\nAuthority=Root CA\r\n"
       "  TeamIdentifier=AB12CD34EF  \r\n",
       {true, "developer-id", "AB12CD34EF", "Developer ID Application: Example Maker (AB12CD34EF)"}},
      {"development", "Authority=Apple Development: someone@example.com (XYZ)\nTeamIdentifier=TEAM123456\n",
       {true, "development", "TEAM123456", "Apple Development: someone@example.com (XYZ)"}},
      {"other certificate", "Authority=Internal Signing CA\n", {true, "certificate", std::nullopt, "Internal Signing CA"}},
      {"ad hoc mark cleared by a later signature line", "Signature=ADHOC\nSignature=size=9000\n", {}},
      {"mixed-case ad hoc", "Signature=AdHoc\n", {true, "adhoc", std::nullopt, std::nullopt}},
      {"short lines skipped", "Sig=adhoc\nAuth=x\n", {}},
      {"later team id replaces an earlier one", "TeamIdentifier=FIRST00001\nTeamIdentifier=SECOND0002\n",
       {false, "unsigned", "SECOND0002", std::nullopt}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_signature_output(c.text), c.expected) << c.name;
}

TEST(ReleaseInfo, KeysInOrderAndTheToolsJoinedOutputIsParsed) {
  fake::FakeEnvironment env;
  fake::FakeProcessRunner runner;
  runner.script("/usr/bin/codesign", ProcessOutput{"", "Executable=x\nSignature=adhoc\n", 1});
  auto info = release_info(env, runner);
  auto calls = runner.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{"-dv", "--verbose=4", "/opt/tesmo/bin/tesmo"}));
  nlohmann::ordered_json j = info;
  std::string json = j.dump();
  std::string commit(build_commit());
  EXPECT_EQ(commit.size(), 12u);
  EXPECT_EQ(commit.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(json, R"({"appVersion":"0.1.2","buildCommit":")" + commit +
                      R"(","schemaVersion":8,"buildProfile":"release","buildChannel":"local-candidate",)"
                      R"("signature":{"signed":true,"kind":"adhoc","teamId":null,"authority":null},"updateFeed":"none"})");
}

TEST(ReleaseInfo, NoToolOrNoExecutablePathMeansUnsigned) {
  fake::FakeEnvironment env;
  fake::FakeProcessRunner runner;
  EXPECT_EQ(release_info(env, runner).signature, SignatureInfo{});
  env.set_executable_path(std::nullopt);
  runner.script("/usr/bin/codesign", ProcessOutput{"Authority=X Y Z CA\n", "", 0});
  EXPECT_EQ(release_info(env, runner).signature, SignatureInfo{});
}

}  // namespace
}  // namespace tesmo
