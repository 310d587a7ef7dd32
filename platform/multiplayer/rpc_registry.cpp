// Remote-call handlers registered by name and component class, and their invocation on an
// object's components.
#include "platform/multiplayer.h"

namespace pelangi {

// ---- remote-call registry -----------------------------------------------------------------

namespace {
// One handler for one component class; several classes can answer to the same call name.
struct RpcEntry {
  std::type_index type;
  std::function<bool(Component*, const std::vector<NetValue>&, const NetworkMessageInfo&)> invoke;
};
// A function-local static is built on first use, so handlers can be added during static
// initialisation in any order.
std::map<std::string, std::vector<RpcEntry>>& Registry() {
  static std::map<std::string, std::vector<RpcEntry>> r;
  return r;
}
}  // namespace

void NetworkRpc::Add(const std::string& name, std::type_index type, Invoker invoker) {
  auto& list = Registry()[name];
  // Adding the same name and class again replaces the handler, so a component does not run it
  // twice.
  for (auto& e : list)
    if (e.type == type) {
      e.invoke = std::move(invoker);
      return;
    }
  list.push_back({type, std::move(invoker)});
}

bool NetworkRpc::Has(const std::string& name) {
  return Registry().count(name) > 0;
}
void NetworkRpc::Clear() {
  Registry().clear();
}

bool NetworkRpc::Invoke(GameObject& obj, const std::string& name, const std::vector<NetValue>& args,
                        const NetworkMessageInfo& info) {
  auto it = Registry().find(name);
  if (it == Registry().end()) return false;
  bool any = false;
  // Held through Ref because a handler may add or destroy components of this object; each is
  // tested again before its turn.
  std::vector<Ref<Component>> comps;
  for (auto& c : obj.components()) comps.push_back(Ref<Component>(c.get()));
  auto entries = it->second;  // a handler may register more
  for (auto& ref : comps)
    for (auto& e : entries)
      if (ref && !ref->destroyRequested()) any |= e.invoke(ref.get(), args, info);
  return any;
}

}  // namespace pelangi
