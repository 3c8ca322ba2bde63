// A campaign run with its journal, alone in a process, for a test to kill
// in the middle: campaign_crash_victim PORT JOURNAL ROWS CONNECTIONS
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "campaign/CampaignRun.h"
#include "campaign/RunJournal.h"

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  QCoreApplication app(argc, argv);
  std::vector<campaign::RunRow> rows;
  for (int i = 0; i < std::atoi(argv[3]); ++i) rows.push_back({i, "n", "r" + std::to_string(i) + "@x.cn"});
  campaign::SendSettings settings;
  settings.host = "127.0.0.1";
  settings.port = std::atoi(argv[1]);
  settings.fromAddress = "me@x.cn";
  settings.run.connections = std::atoi(argv[4]);
  campaign::MessageTemplate message;
  message.subject = "crash";
  message.body = "Hi <%mail%>";
  campaign::RunJournal journal(QString::fromLocal8Bit(argv[2]));
  journal.Begin(rows, message, settings.run);
  campaign::CampaignRun run(rows, settings, message, nullptr);
  run.SetObserver(&journal);
  std::puts("started");
  std::fflush(stdout);
  run.Start();
  run.Wait();
  return 0;
}
