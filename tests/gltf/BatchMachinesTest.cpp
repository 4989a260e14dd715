// zephmat batch --transfer on two machines that share no file system with
// this one: two ssh servers on 127.0.0.2 and 127.0.0.3, each in a mount
// namespace of its own in which the batch folder (and the login's home) is
// an empty tmpfs, so that nothing reaches them but what the batch sends.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "QORTestHostEnvironment.h"
#include "QORTestProcess.h"
#include "QORTestSupport.h"
#include "ZephmatArchives.h"
#include "ZephmatBatchRun.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr const char* kSshd = "/usr/sbin/sshd";

// A free TCP port on the address, as the kernel hands it out.
int FreePort(const char* address) {
  const int sock = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  inet_pton(AF_INET, address, &where.sin_addr);
  socklen_t length = sizeof where;
  int port = 0;
  if (bind(sock, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 &&
      getsockname(sock, reinterpret_cast<sockaddr*>(&where), &length) == 0)
    port = ntohs(where.sin_port);
  close(sock);
  return port;
}

bool Accepts(const char* address, int port) {
  const int sock = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, address, &where.sin_addr);
  const bool connected = connect(sock, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
  close(sock);
  return connected;
}

// One ssh server in a mount namespace of its own, stopped when the object
// goes, and by the kernel when the test process dies first.
class SshServer {
public:
  SshServer(const std::string& address, int port, const std::string& config, const std::vector<std::string>& empty)
      : _address(address), _port(port) {
    // /run is private too: sshd needs /run/sshd, which the machine may lack.
    std::string script = "set -e; mount -t tmpfs tmpfs /run; mkdir /run/sshd";
    for (const std::string& folder : empty) script += "; mount -t tmpfs tmpfs " + qortest::Quote(folder);
    script += "; exec " + std::string(kSshd) + " -D -e -f " + qortest::Quote(config) + " 2>>" +
              qortest::Quote(config + ".log");
    const pid_t parent = getpid();
    _pid = fork();
    if (_pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(1);
      execlp("unshare", "unshare", "--mount", "--propagation", "private", "sh", "-c", script.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~SshServer() {
    if (_pid <= 0) return;
    kill(_pid, SIGTERM);
    for (int i = 0; i < 100 && waitpid(_pid, nullptr, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (waitpid(_pid, nullptr, WNOHANG) == 0) {
      kill(_pid, SIGKILL);
      waitpid(_pid, nullptr, 0);
    }
  }
  SshServer(const SshServer&) = delete;
  SshServer& operator=(const SshServer&) = delete;

  // Waits (10 s at most) until it takes connections.
  bool Ready() const {
    for (int i = 0; i < 200; ++i) {
      if (waitpid(_pid, nullptr, WNOHANG) != 0) return false;
      if (Accepts(_address.c_str(), _port)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

private:
  std::string _address;
  int _port;
  pid_t _pid = -1;
};

class BatchMachinesTest : public ::testing::Test, protected qortest::HostEnvironment {
protected:
  std::string keys = dir.file("keys");
  std::string batch = dir.file("batch");

  bool Run(const std::string& command) { return qortest::Shell(command).exitCode == 0; }

  // The keys, the servers' configurations and the client's.
  void WriteConfigurations(const std::vector<std::pair<std::string, int>>& machines) {
    fs::create_directories(keys);
    ASSERT_TRUE(Run("ssh-keygen -q -t ed25519 -N '' -f " + qortest::Quote(keys + "/host")));
    ASSERT_TRUE(Run("ssh-keygen -q -t ed25519 -N '' -f " + qortest::Quote(keys + "/client")));
    fs::copy_file(keys + "/client.pub", keys + "/authorized_keys");
    std::ofstream client(keys + "/ssh_config");
    for (size_t i = 0; i < machines.size(); ++i) {
      const auto& [address, port] = machines[i];
      std::ofstream server(keys + "/sshd_config" + std::to_string(i));
      server << "ListenAddress " << address << ":" << port << "\n"
             << "HostKey " << keys << "/host\n"
             << "AuthorizedKeysFile " << keys << "/authorized_keys\n"
             << "PermitRootLogin prohibit-password\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
             << "UsePAM no\nStrictModes no\nPidFile none\nLogLevel ERROR\n";
      client << "Host render" << i << "\n  HostName " << address << "\n  Port " << port << "\n  User root\n"
             << "  IdentityFile " << keys << "/client\n  IdentitiesOnly yes\n"
             << "  UserKnownHostsFile " << keys << "/known_hosts\n  StrictHostKeyChecking accept-new\n"
             << "  BatchMode yes\n  ConnectTimeout 10\n";
    }
  }

  // What machine i holds in the batch folder and the login's home.
  std::string Leftovers(size_t i) {
    const qortest::Run found = qortest::Shell("ssh -F " + qortest::Quote(keys + "/ssh_config") + " render" +
                                              std::to_string(i) + " find " + qortest::Quote(batch) + " /root -mindepth 1");
    return found.exitCode == 0 ? found.out : "(cannot look: exit " + std::to_string(found.exitCode) + ")";
  }
};

TEST_F(BatchMachinesTest, TransferToMachinesThatShareNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make mount namespaces (the CI runs as root)";
  for (const char* program : {kSshd, "/usr/bin/ssh", "/usr/bin/rsync", "/usr/bin/unshare", "/usr/bin/ssh-keygen"})
    if (access(program, X_OK) != 0) GTEST_SKIP() << program << " is missing (scripts/setup.sh installs it)";
  if (!Run("unshare --mount --propagation private true"))
    GTEST_SKIP() << "cannot make a mount namespace here";

  const std::vector<std::pair<std::string, int>> machines = {{"127.0.0.2", FreePort("127.0.0.2")},
                                                             {"127.0.0.3", FreePort("127.0.0.3")}};
  ASSERT_GT(machines[0].second, 0);
  ASSERT_GT(machines[1].second, 0);
  WriteConfigurations(machines);
  ASSERT_FALSE(HasFatalFailure());

  const std::string in = batch + "/in";
  fs::create_directories(in);
  std::vector<std::string> good;
  for (int i = 0; i < 6; ++i) {
    good.push_back(in + "/archive " + std::to_string(i) + ".zeph");
    qortest::WriteZip(good.back(), qortest::BasicArchive("[0.5,0.5,0.5]", i % 2 == 1));
  }
  const std::string broken = in + "/broken.zeph";
  qortest::WriteFile(broken, std::string("not a zip archive at all"));
  qortest::WriteFile(dir.file("logins"), std::string("2/render0\n2/render1\n"));

  std::vector<std::unique_ptr<SshServer>> servers;
  for (size_t i = 0; i < machines.size(); ++i)
    servers.push_back(std::make_unique<SshServer>(machines[i].first, machines[i].second,
                                                  keys + "/sshd_config" + std::to_string(i),
                                                  std::vector<std::string>{batch, "/root"}));
  for (const auto& server : servers) ASSERT_TRUE(server->Ready()) << "an ssh server did not start";
  // The machines see an empty batch folder: the archives are not there.
  for (size_t i = 0; i < machines.size(); ++i) ASSERT_EQ(Leftovers(i), "") << "render" << i;

  const std::string out = batch + "/out";
  qortest::ScopedEnv ssh{"PARALLEL_SSH", ("ssh -F " + keys + "/ssh_config").c_str()};
  const qortest::Run run =
      qortest::Zephmat({"batch", in, "--out", out, "--sshloginfile", dir.file("logins"), "--transfer", "--no-bar"},
                       dir.file("batch.err"));
  EXPECT_EQ(run.exitCode, 1) << run.out;  // the broken archive

  // Every report came back, and each names its archive.
  const auto lines = qortest::BatchSummary(out);
  ASSERT_EQ(lines.size(), good.size() + 1);
  std::set<std::string> imported;
  for (const json& line : lines) {
    SCOPED_TRACE(line.dump());
    if (line["path"] == broken) {
      EXPECT_EQ(line["exit_code"], 1);
      const std::string message = line.value("message", "");
      EXPECT_EQ(message.rfind("zephmat: cannot read " + broken, 0), 0u) << message;
      continue;
    }
    EXPECT_EQ(line["exit_code"], 0);
    EXPECT_EQ(qortest::ReportArchive(line["report"]), line["path"]);
    imported.insert(line["path"].get<std::string>());
  }
  EXPECT_EQ(imported, std::set<std::string>(good.begin(), good.end()));

  // The jobs ran there, not here, on both machines.
  std::set<std::string> hosts;
  std::ifstream log(out + "/joblog.tsv");
  std::string line;
  std::getline(log, line);
  while (std::getline(log, line)) hosts.insert(line.substr(line.find('\t') + 1, line.find('\t', line.find('\t') + 1) - line.find('\t') - 1));
  EXPECT_EQ(hosts, (std::set<std::string>{"render0", "render1"}));

  // Nothing is left on the machines.
  for (size_t i = 0; i < machines.size(); ++i) EXPECT_EQ(Leftovers(i), "") << "render" << i;
}

}  // namespace
