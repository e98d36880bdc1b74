#pragma once
// Observers of a component's own changes, each held by a subscription that
// disconnects it when the subscription goes, as SignalConnection does for GTK
// signals. Nobody has to remember to clear an observer whose captures die.
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace forms {

// Keeps one observer connected for its lifetime. A subscription that outlives
// what it observes does nothing when it goes.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> disconnect) : disconnect_(std::move(disconnect)) {}
  Subscription(Subscription&& other) noexcept : disconnect_(std::exchange(other.disconnect_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      disconnect_ = std::exchange(other.disconnect_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }

  // Disconnects the observer now.
  void reset() {
    if (auto disconnect = std::exchange(disconnect_, nullptr)) disconnect();
  }

 private:
  std::function<void()> disconnect_;
};

// The observers of one kind of change, told in the order they subscribed.
template <class... Args>
class Observers {
 public:
  using Observer = std::function<void(Args...)>;

  // Connects `observer` until the returned subscription goes.
  [[nodiscard]] Subscription subscribe(Observer observer) {
    if (!list_) list_ = std::make_shared<List>();
    const std::size_t id = ++list_->lastId;
    list_->slots.push_back(Slot{id, std::make_shared<Observer>(std::move(observer))});
    return Subscription([weak = std::weak_ptr<List>(list_), id] {
      if (const auto list = weak.lock()) list->drop(id);
    });
  }

  // Tells every observer. One that disconnects meanwhile is not told, and one
  // that subscribes meanwhile is told from the next change on.
  void notify(Args... args) const {
    if (!list_ || list_->slots.empty()) return;
    const auto list = list_;
    ++list->notifying;
    for (std::size_t i = 0, n = list->slots.size(); i < n; ++i) {
      // The copy keeps the observer alive should it disconnect itself while it runs.
      if (const auto run = list->slots[i].run) (*run)(args...);
    }
    if (--list->notifying == 0) list->compact();
  }

 private:
  struct Slot {
    std::size_t id;
    std::shared_ptr<Observer> run;
  };
  struct List {
    std::vector<Slot> slots;
    std::size_t lastId = 0;
    int notifying = 0;
    // A slot dropped while the observers are being told is only emptied, so
    // that the run over them keeps its place; it goes once the run is over.
    void drop(std::size_t id) {
      for (Slot& slot : slots)
        if (slot.id == id) slot.run.reset();
      if (notifying == 0) compact();
    }
    void compact() {
      std::erase_if(slots, [](const Slot& slot) { return !slot.run; });
    }
  };
  std::shared_ptr<List> list_;
};

}  // namespace forms
