#pragma once
// The background job that brings the signed news feed into the feed cache.

#include <chrono>
#include <string>

#include "model/version.h"

namespace corva {

// "https://" + the maker's web server + "/corva/news.txt".
std::string newsFeedUrl();
inline constexpr char kNewsUserAgent[] = "QVT-Corva/" CORVA_VERSION_TEXT " (linux)";

// Downloads the feed, checks its signature and, only when both succeed, stores the text
// as received (signature line included) with the current time in the data folder's
// cache. Every failure leaves the cache as it was and is not reported: the interface
// rebuilds its notices from whatever cache there is once the worker counts the job.
void fetchNewsFeed();

// How long the process's exit waits at most for a fetch in flight to stop.
inline constexpr std::chrono::milliseconds kNewsExitWait{1000};

// Hands fetchNewsFeed to the process's background worker. The first call sets up the
// HTTPS libraries on the calling thread and arranges that the process's exit, before it
// tears those libraries down, abandons a fetch in flight, closes the worker and waits for
// its thread to end (at most kNewsExitWait). False when nothing was started: libraries
// unusable, a job still running, or the worker closed.
bool startNewsFetch();

}  // namespace corva
