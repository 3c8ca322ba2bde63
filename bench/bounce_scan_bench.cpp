// Classifying a maildir of 10,000 messages (real and hand-written bounce
// reports mixed with ordinary mail) against Python's email package walking
// the same files' delivery-status parts. Rounds interleave ours and the
// peer's; each prints its own seconds and the median of each side decides.
// Both sides count the processor time of their one thread: the machines
// this runs on are shared, and a neighbour's build would otherwise decide.
//
//   bounce_scan_bench make DIR COUNT FIXTURES_DIR
//   bounce_scan_bench time DIR PEER_SCRIPT ROUNDS
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mailbox/BounceReader.h"
#include "platform/FileReplacement.h"

namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Ordinary mail as a campaign's recipients write back: a plain and an
// HTML alternative in UTF-8, quoted-printable.
std::string OrdinaryMail(int n) {
  std::string body;
  for (int line = 0; line < 40; ++line)
    body += "Thank you for the catalogue, line " + std::to_string(line) + " of reply " + std::to_string(n) + "=2E\r\n";
  return "From: customer" + std::to_string(n) + "@example.com\r\nTo: sender@example.org\r\nSubject: Re: spring catalogue " +
         std::to_string(n) + "\r\nMessage-ID: <" + std::to_string(n) +
         "@example.com>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/alternative; boundary=alt\r\n\r\n--alt\r\n"
         "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
         body + "\r\n--alt\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n<p>" +
         body + "</p>\r\n--alt--\r\n";
}

int Make(const std::string& dir, int count, const std::string& fixtures) {
  std::vector<std::string> reports;
  for (const auto& entry : std::filesystem::directory_iterator(fixtures))
    if (entry.path().extension() == ".eml") reports.push_back(ReadFile(entry.path()));
  std::sort(reports.begin(), reports.end());
  std::filesystem::create_directories(dir + "/cur");
  for (int i = 0; i < count; ++i) {
    // Half reports, half ordinary mail, as a sending mailbox after a campaign.
    const std::string bytes = i % 2 == 0 ? reports[static_cast<std::size_t>(i / 2) % reports.size()] : OrdinaryMail(i);
    std::ofstream(dir + "/cur/" + std::to_string(i) + ".eml", std::ios::binary) << bytes;
  }
  return 0;
}

double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double OursOnce(const std::vector<std::filesystem::path>& files, int& bounces) {
  const double start = ProcessorSeconds();
  bounces = 0;
  for (const auto& file : files)
    if (mailbox::ReadMessage(platform::ReadWholeFile(file.string())).kind == mailbox::MessageKind::kBounce) ++bounces;
  return ProcessorSeconds() - start;
}

double PeerOnce(const std::string& script, const std::string& dir, int& bounces) {
  const std::string command = "/usr/bin/python3 '" + script + "' '" + dir + "'";
  FILE* pipe = popen(command.c_str(), "r");
  double seconds = 0;
  if (pipe == nullptr || std::fscanf(pipe, "%lf %d", &seconds, &bounces) != 2) {
    std::fprintf(stderr, "the peer gave no time\n");
    std::exit(1);
  }
  pclose(pipe);
  return seconds;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int Time(const std::string& dir, const std::string& script, int rounds) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir + "/cur")) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<double> ours;
  std::vector<double> peer;
  int ourBounces = 0;
  int peerBounces = 0;
  OursOnce(files, ourBounces);  // warm the page cache for both
  for (int round = 0; round < rounds; ++round) {
    ours.push_back(OursOnce(files, ourBounces));
    peer.push_back(PeerOnce(script, dir, peerBounces));
    std::printf("round %d ours %.3f s peer %.3f s\n", round + 1, ours.back(), peer.back());
  }
  std::printf("messages %zu bounces ours %d peer %d\n", files.size(), ourBounces, peerBounces);
  std::printf("ratio bounce_scan %.2f\n", Median(peer) / Median(ours));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 4 && args[0] == "make") return Make(args[1], std::stoi(args[2]), args[3]);
  if (args.size() == 4 && args[0] == "time") return Time(args[1], args[2], std::stoi(args[3]));
  std::fprintf(stderr, "usage: bounce_scan_bench make DIR COUNT FIXTURES | time DIR PEER ROUNDS\n");
  return 2;
}
