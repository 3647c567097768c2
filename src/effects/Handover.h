#pragma once
// Hands an object made on the user-interface thread to the mixing thread
// with one atomic pointer store. The mixing thread never waits and never
// frees; the UI thread deletes the object it replaced once no mixing call
// can still be using it (it waits at most for one running call).
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace tav {

template <typename T>
class Handover {
public:
    Handover() = default;
    ~Handover() { delete current_.load(); }
    Handover(const Handover&) = delete;
    Handover& operator=(const Handover&) = delete;

    // UI thread: next (may be null) is used from the next mixing call on.
    void publish(std::unique_ptr<T> next) {
        T* old = current_.exchange(next.release());
        // A call that still holds old entered before the exchange and counted
        // itself in; once the count is seen at zero, old is unreachable.
        while (users_.load() != 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
        delete old;
    }
    // UI thread: whether an object is published (the mixing thread may be using it).
    bool has() const { return current_.load() != nullptr; }

    // Mixing thread: the object in force for the length of one call.
    class Use {
    public:
        explicit Use(Handover& h) : h_(h) {
            h_.users_.fetch_add(1);
            p_ = h_.current_.load();
        }
        ~Use() { h_.users_.fetch_sub(1); }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        T* get() const { return p_; }

    private:
        Handover& h_;
        T* p_ = nullptr;
    };

private:
    std::atomic<T*> current_{nullptr};
    std::atomic<int> users_{0};
};

}  // namespace tav
