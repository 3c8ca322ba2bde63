#pragma once
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <chrono>

#include "app/campaign/CampaignSender.h"

namespace campaign::testing {

// Lets the window handle its events until the run has ended (at most the limit).
inline void WaitForRunEnd(const CampaignSender& sender, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  QDeadlineTimer deadline(limit);
  while (sender.Running() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace campaign::testing
