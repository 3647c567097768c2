#include "youtube/Jobs.h"

#include <atomic>
#include <list>
#include <mutex>
#include <thread>

namespace tav {

namespace {

struct Job {
    std::thread thread;
    std::shared_ptr<CancelToken> token;
    std::shared_ptr<std::atomic<bool>> done;
};

std::mutex gMutex;
std::list<Job> gJobs;

// Joins the jobs that have ended; their threads are gone or about to go.
void ReapEnded() {
    std::list<Job> ended;
    {
        std::lock_guard lock(gMutex);
        for (auto it = gJobs.begin(); it != gJobs.end();) {
            if (it->done->load()) ended.splice(ended.end(), gJobs, it++);
            else ++it;
        }
    }
    for (Job& j : ended) j.thread.join();
}

void JoinAll(bool cancel) {
    for (;;) {
        std::list<Job> all;
        {
            std::lock_guard lock(gMutex);
            if (gJobs.empty()) return;
            if (cancel)
                for (Job& j : gJobs) j.token->cancel();
            all.swap(gJobs);
        }
        // A job may start another before it ends (a fill after a search):
        // the loop takes those too.
        for (Job& j : all) j.thread.join();
    }
}

}  // namespace

std::shared_ptr<CancelToken> StartYoutubeJob(std::function<void()> work) {
    ReapEnded();
    auto token = std::make_shared<CancelToken>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([token, done, work = std::move(work)] {
        {
            CancelScope scope(token.get());
            try {
                work();
            } catch (...) {
                // Nothing may escape a thread; the job simply has no result.
            }
        }
        done->store(true);
    });
    std::lock_guard lock(gMutex);
    gJobs.push_back(Job{std::move(thread), token, done});
    return token;
}

void WaitForYoutubeJobs() { JoinAll(false); }

int RunningYoutubeJobs() {
    std::lock_guard lock(gMutex);
    int running = 0;
    for (const Job& j : gJobs) running += j.done->load() ? 0 : 1;
    return running;
}

void StopYoutubeJobs() { JoinAll(true); }

}  // namespace tav
