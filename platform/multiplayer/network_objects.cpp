// Network objects: views and their ids, instantiation from templates, remote calls, state
// streams in both directions, and ownership requests.
#include "platform/engine/resources.h"
#include "platform/multiplayer/client_internal.h"
#include "protocol/call_rules.h"

namespace pelangi {

using wire::Msg;
using wire::Reader;
using wire::Writer;

namespace {
constexpr size_t kStreamPacketBytes = 1100;  // keep unsequenced datagrams under a typical MTU

// An empty observed list means all the NetworkBehaviours on the view's object. A list with entries
// that have all gone null gives an empty result instead, with no fallback. The order matters:
// WriteStreams and OnStream both walk this result over one shared stream, so sender and receiver
// must get the same behaviours in the same order for the values to match up.
std::vector<NetworkBehaviour*> Observed(NetworkView& v) {
  std::vector<NetworkBehaviour*> out;
  if (v.observed.empty()) return v.gameObject()->GetComponents<NetworkBehaviour>();
  for (auto& ref : v.observed)
    if (ref) out.push_back(ref.get());
  return out;
}
}  // namespace

NetworkView* NetworkClient::Find(int viewId) {
  auto it = views.find(viewId);
  return it == views.end() ? nullptr : it->second;
}

void NetworkClient::DestroyView(int viewId) {
  NetworkView* v = Find(viewId);
  if (!v) return;
  // The maps are cleared before the object is destroyed, so NetworkView::OnDestroy finds no entry
  // of its own and leaves the map alone. The viewTemplates entry is not touched here; OnRejoined
  // erases it itself before calling this.
  views.erase(viewId);
  sentLayouts.erase(viewId);
  heardLayouts.erase(viewId);
  ::pelangi::Destroy(static_cast<Object*>(v->gameObject()));
}

// ---- incoming -------------------------------------------------------------------------------

void NetworkClient::OnInstantiate(Reader& r) {
  int creator = int(r.VarU()), owner = int(r.VarU());
  int viewId = int(r.VarU());
  std::string name = r.Str(kClientMaxLen);
  glm::vec3 pos = r.Vec3();
  glm::quat rot = r.Quat();
  int group = int(r.VarU());
  uint8_t flags = r.U8();
  std::vector<NetValue> data;
  r.Values(data, 255, kClientMaxLen);
  // One check covers all the reads above: nothing has been stored yet, so a truncated message
  // leaves no trace.
  if (r.failed() || !room) return;
  // An id that is already registered keeps its present object; a repeated instantiation does not
  // build a second one.
  if (views.count(viewId)) return;
  // Recorded before the mirroring decision, so that OnStream can count the records of uncopied
  // objects under their template's name too.
  viewTemplates[viewId] = name;
  // Not copied either: objects that neither the room nor a player kept here owns or made (the
  // players past the most a room keeps, client_limits.h).
  const bool strangers = owner != 0 && !room->GetPlayer(owner) && !room->GetPlayer(creator);
  if (strangers || (!mirrorOthers && creator != localActor && owner != localActor)) {
    // Remembering the id lets OnRpc drop calls for this object quietly instead of warning about a
    // missing view.
    unmirrored.insert(viewId);
    return;
  }
  // Bits 4 and 5 of the flags carry the ownership option, matching the shift in NetInstantiate:
  // option 2 is written as 0x20, and (0x20 >> 4) & 3 gives 2 again. It is set through the announce
  // hook, so it is in place before any component wakes.
  Spawn(name, pos, rot, viewId, creator, owner, group, std::move(data),
        [flags](NetworkView& v) { v.transfer_ = OwnershipOption((flags >> 4) & 3); });
}

void NetworkClient::OnRpc(Reader& r) {
  int sender = int(r.VarU()), viewId = int(r.VarU());
  std::string method = r.Str(kClientMaxLen);
  std::vector<NetValue> args;
  r.Values(args, 255, kClientMaxLen);
  // A buffered call ends with its number in the room: they come in order, each once, and a
  // player back from a dropped connection tells the server the last one it had.
  uint64_t callId = r.atEnd() ? 0 : r.VarU();
  if (r.failed()) return;
  if (callId != 0) {
    // With 7 as the last number had, another 7 or a 5 is dropped and 8 goes on. Number 0 stands
    // for an unbuffered call and skips this check.
    if (callId <= lastBufferedCall) {
      Log::Warning("[Network] Buffered call " + LogText(method) + " number " +
                   std::to_string(callId) + " came again; dropped");
      return;
    }
    // Moved forward before the view lookup and the sender check, so a call that is dropped below
    // still counts as had. AskForSeat reports this number when claiming the seat again.
    lastBufferedCall = callId;
  }
  // The tap runs ahead of the checks below, so it also sees calls that are then dropped.
  if (callTap) callTap(false, sender, viewId, method, args);
  NetworkView* v = Find(viewId);
  if (!v && unmirrored.count(viewId)) return;  // an object this client does not copy
  if (!v) {
    Log::Warning("[Network] Remote call " + LogText(method) + " for view " +
                 std::to_string(viewId) + ", which does not exist here; dropped");
    return;
  }
  if (!MaySend(*v, method, sender)) return;
  Deliver(*v, method, args, sender);
}

// Checked again on arrival, with the same table as the server: a call on another player's object
// is not obeyed, whoever relayed it. A buffered call replayed to a joiner may come from the
// object's creator after another player took it over; that one is the creator's to have sent.
bool NetworkClient::MaySend(const NetworkView& v, const std::string& method, int sender) {
  if (!room) return false;
  wire::CallSender rule = wire::CallSenderOf(method);
  // Owner 0 marks an object of the room, which the master client controls: with owner 0 and master
  // 3 the controller is actor 3.
  int controller = v.owner_ ? v.owner_ : room->master_;
  // The sender != 0 test keeps actor 0 from passing as the creator of a view whose creator_ is 0.
  if (wire::MaySend(rule, sender, controller, room->master_) ||
      (rule == wire::CallSender::Owner && sender != 0 && sender == v.creator_))
    return true;
  ++traffic.callsRefused;
  Log::Warning("[Network] Remote call " + LogText(method) + " on view " +
               std::to_string(v.viewId()) + " from actor " + std::to_string(sender) +
               ", who may not send it (only the " + wire::ToString(rule) + "); dropped");
  return false;
}

void NetworkClient::OnStreamLayout(Reader& r) {
  int by = int(r.VarU());  // the controller that announced it: the sender of its records
  int viewId = int(r.VarU());
  uint8_t nr = r.U8();
  wire::Layout tags;
  // Parsed into a local first, so a layout that cannot be read leaves the previous one for this
  // view in force.
  if (!wire::ReadLayout(r, tags)) return;
  // The entry is made even when no such view exists here. OnStream needs the layout just to step
  // over the view's records.
  StreamLayoutState& l = heardLayouts[viewId];
  l.tags = std::move(tags);
  l.nr = nr;
  l.by = by;
  l.set = true;
}

void NetworkClient::OnStream(Reader& r) {
  uint32_t n = r.Count(1u << 16);
  for (uint32_t i = 0; i < n && !r.failed(); ++i) {
    const uint8_t* recordStart = r.cursor();
    int viewId = int(r.VarU());
    uint8_t seqByte = r.U8();
    // Until the view's layout is here (it comes on the reliable channel and may come later
    // than the first records) the rest of the message cannot be read.
    auto layout = heardLayouts.find(viewId);
    // A differing layout number means the record was written with another layout than the one
    // held, and reading it with these tags would give wrong values and a wrong start for the next
    // record.
    if (r.failed() || layout == heardLayouts.end() ||
        layout->second.nr != wire::LayoutNrOf(seqByte)) {
      r.SkipRest();
      return;
    }
    const int sender = layout->second.by;  // the server relays the announcer's records only
    std::vector<NetValue> values;
    // The record is read in full before deciding whether it is wanted. Reading is what moves the
    // cursor to the next record, so the skips below must stay after this line.
    if (!wire::ReadRecord(r, layout->second.tags, values, kClientMaxLen)) return;
    {
      auto t = viewTemplates.find(viewId);
      // Counted even if the record is then skipped. Ids without a known template share the
      // "(scene)" entry, and the bytes include the view id and the sequence byte.
      auto& kind = traffic.recordsIn[t != viewTemplates.end() ? t->second : std::string("(scene)")];
      ++kind.count;
      kind.bytes += uint64_t(r.cursor() - recordStart);
    }
    uint8_t seq = wire::SeqOf(seqByte);
    NetworkView* v = Find(viewId);
    if (!v || !v->isActiveAndEnabled() || v->IsMine()) continue;
    // Unsequenced: an older record than the last one read from the same sender is stale.
    if (v->seenSeq_ && v->lastStreamSender_ == sender && !wire::SeqAhead(seq, v->lastSeq_))
      continue;
    // A record from a different sender gets here without a sequence comparison, since a new
    // controller's numbers have no relation to the former one's.
    v->seenSeq_ = true;
    v->lastSeq_ = seq;
    v->lastStreamSender_ = sender;
    NetworkStream stream(std::move(values));
    NetworkMessageInfo info;
    info.senderActor = sender;
    // Sender can be null when there is no room, while senderActor still holds the number.
    info.Sender = room ? room->GetPlayer(sender) : nullptr;
    info.view = v;
    info.seq = seq;
    // The behaviours take their values from one stream by position. One that reads fewer values
    // than its counterpart wrote shifts the values of those after it.
    for (NetworkBehaviour* b : Observed(*v))
      if (b->enabled()) b->OnSerializeNetworkView(stream, info);
  }
}

void NetworkClient::Deliver(NetworkView& v, const std::string& method,
                            const std::vector<NetValue>& args, int sender) {
  // Shared by OnRpc, for calls off the network, and RpcWithValues, for the caller's own copy of a
  // call, so handlers get the same message info either way.
  NetworkMessageInfo info;
  info.senderActor = sender;
  info.Sender = room ? room->GetPlayer(sender) : nullptr;
  info.view = &v;
  if (!NetworkRpc::Invoke(*v.gameObject(), method, args, info))
    Log::Warning("[Network] Remote call " + LogText(method) + " on view " +
                 std::to_string(v.viewId_) + " has no handler on '" +
                 LogText(v.gameObject()->name) + "'; dropped");
}

// ---- objects --------------------------------------------------------------------------------

const Template* NetworkClient::FindTemplate(const std::string& name) {
  // Registered templates and those loaded earlier come first. A failed load is not remembered, so
  // the next request for that name tries the resources again.
  if (auto it = templates.find(name); it != templates.end()) return &it->second;
  auto t = Resources::Load<Template>(name);
  if (!t || !t->build) return nullptr;
  // The pointer handed out is to the copy held in the map, not to the loaded resource, which may
  // go when t does.
  return &templates.emplace(name, *t).first->second;
}

// Builds a network object. Inside the construction scope the view gets its identity before any
// component wakes, and `announce` runs (the creator sends the instantiation from there, so that
// calls made from OnCreate reach the server after it).
GameObject* NetworkClient::Spawn(const std::string& name, const glm::vec3& pos,
                                 const glm::quat& rot, int viewId, int creator, int owner,
                                 int group, std::vector<NetValue> data,
                                 const std::function<void(NetworkView&)>& announce) {
  const Template* t = FindTemplate(name);
  if (!t) {
    Log::Error("[Network] No network template named '" + LogText(name) +
               "' (register it with Network::RegisterTemplate)");
    return nullptr;
  }
  GameObject* go = nullptr;
  NetworkView* view = nullptr;
  {
    ConstructionScope scope;
    go = ::pelangi::Instantiate(*t, pos, rot);
    view = go->GetComponent<NetworkView>();
    if (view) {
      view->client_ = this;
      view->viewId_ = viewId;
      view->creator_ = creator;
      view->owner_ = owner;
      view->group_ = group;
      view->data_ = std::move(data);
      // Registered before announce runs, so Find already knows the view there. OnCreate later
      // stores the same pointer under the same id, which changes nothing.
      views[viewId] = view;
      if (announce) announce(*view);
    }
  }
  if (!view) {
    Log::Error("[Network] Template '" + LogText(name) +
               "' has no NetworkView on its root; not instantiated");
    ::pelangi::Destroy(static_cast<Object*>(go));
    return nullptr;
  }
  return go;
}

// Each block is a first id and a count of ids left. More are requested while up to 500 remain, so
// that creation can go on while the answer travels; askedForIds prevents a request on every call
// in the meantime. Returns 0 when no id is left.
int NetworkClient::TakeViewId() {
  int left = 0;
  for (auto& [first, n] : blocks) left += n;
  if (left <= 500 && !askedForIds) {
    Writer w(Msg::RequestViewIds);
    SendReliable(w);
    askedForIds = true;
  }
  if (blocks.empty()) return 0;
  int id = blocks.front().first;
  // Both halves move together: a block {1000, 2} hands out 1000 and becomes {1001, 1}, then hands
  // out 1001, reaches a count of 0 and is removed. No empty block may stay at the front, or the
  // next call would hand out an id beyond it.
  if (++blocks.front().first, --blocks.front().second == 0) blocks.erase(blocks.begin());
  return id;
}

GameObject* NetworkClient::NetInstantiate(const std::string& name, const glm::vec3& pos,
                                          const glm::quat& rot, int group,
                                          std::vector<NetValue> data, bool roomObject) {
  const char* what = roomObject ? "InstantiateRoomObject" : "Instantiate";
  if (!room || state != ClientState::Joined) {
    Log::Error(std::string("[Network] ") + what + " of '" + LogText(name) + "': not in a room");
    return nullptr;
  }
  if (roomObject && localActor != room->master_) {
    Log::Error("[Network] InstantiateRoomObject of '" + LogText(name) +
               "': only the master client creates room objects");
    return nullptr;
  }
  // Looked up before an id is taken, so an unknown name costs no id and leaves no viewTemplates
  // entry.
  if (!FindTemplate(name)) {
    Log::Error("[Network] No network template named '" + LogText(name) +
               "' (register it with Network::RegisterTemplate)");
    return nullptr;
  }
  int viewId = TakeViewId();
  if (viewId == 0) {
    Log::Error("[Network] " + std::string(what) + " of '" + LogText(name) +
               "': no view id left; try again shortly");
    return nullptr;
  }
  // Spawn moves data into the view before it calls the lambda, so the message needs its own copy
  // of the values.
  std::vector<NetValue> copy = data;
  viewTemplates[viewId] = name;
  // Owner 0 gives a room object to whoever is master. The lambda may capture locals by reference
  // because Spawn runs it before returning.
  return Spawn(name, pos, rot, viewId, localActor, roomObject ? 0 : localActor, group,
               std::move(data), [&](NetworkView& v) {
                 Writer w(Msg::Instantiate);
                 w.VarU(uint32_t(viewId));
                 w.Str(name);
                 w.Vec3(pos);
                 w.Quat(rot);
                 w.VarU(uint32_t(group));
                 // transfer_ is read from the built view, so an option set while the template was
                 // built travels with the announcement.
                 w.U8((roomObject ? wire::kInstRoomObject : 0) | uint8_t(int(v.transfer_) << 4));
                 w.Values(copy);
                 SendReliable(w);
               });
}

// ---- outgoing streams -----------------------------------------------------------------------

void NetworkClient::WriteStreams() {
  Writer batch;
  uint32_t count = 0;
  auto flush = [&] {
    SendStreamBatch(batch, count);
    batch.bytes().clear();
    count = 0;
  };
  NetworkMessageInfo info;
  info.senderActor = localActor;
  info.Sender = room->GetPlayer(localActor);
  // Serialize steps are game code and may add or remove views; walk a snapshot.
  std::vector<std::pair<int, NetworkView*>> snapshot(views.begin(), views.end());
  for (auto& [id, v] : snapshot) {
    // An earlier view's serialize step may have removed or replaced this one, or ended the room.
    // The lookup by id comes first, so a pointer that is no longer registered is not followed.
    if (Find(id) != v || !room) continue;
    if (!v->isActiveAndEnabled() || !v->IsMine()) continue;
    NetworkStream stream(true);
    info.view = v;
    for (NetworkBehaviour* b : Observed(*v))
      if (b->enabled()) b->OnSerializeNetworkView(stream, info);
    // A view that wrote nothing sends no record and uses up no sequence number.
    if (stream.Count() == 0) continue;
    // The layout goes ahead on the reliable channel when it is new or differs from the last one.
    StreamLayoutState& l = sentLayouts[id];
    wire::Layout tags = wire::LayoutOf(stream.values());
    if (!l.set || l.tags != tags) {
      auto heard = heardLayouts.find(id);  // a former controller's number: take the next one
      // Layout numbers run 0 to 3 and wrap. A first layout with none heard before gets (3 + 1) & 3
      // = 0, one following a former controller's 2 gets 3, and a change after 3 goes back to 0.
      // The step makes records of the previous layout recognisable to OnStream.
      l.nr = uint8_t(((l.set ? l.nr : heard != heardLayouts.end() ? heard->second.nr : 3) + 1) & 3);
      l.tags = std::move(tags);
      l.set = true;
      Writer announce(Msg::StreamLayout);
      announce.VarU(uint32_t(id));
      announce.U8(l.nr);
      wire::WriteLayout(announce, l.tags);
      SendReliable(announce);
    }
    Writer values;
    std::string why;
    if (!wire::WriteRecord(values, l.tags, stream.values(), &why)) {
      // Warned once for as long as this layout state lives, since the same failure could otherwise
      // be logged on each pass.
      if (!l.warned)
        Log::Warning("[Network] Stream record of view " + std::to_string(id) +
                     " not sent: " + why);
      l.warned = true;
      continue;
    }
    Writer one;
    one.VarU(uint32_t(id));
    // The number rises just for records that are really written, and the same byte carries the
    // layout number the receiver checks.
    one.U8(wire::SeqByte(++v->sendSeq_, l.nr));
    one.Raw(values.bytes().data(), values.size());
    // Flushed before the record would push the batch over the limit: with 1000 bytes waiting, a
    // record of 150 starts a new batch. A record is never split, so one larger than the limit
    // travels in a batch of its own.
    if (batch.size() + one.size() > kStreamPacketBytes) flush();
    batch.Raw(one.bytes().data(), one.size());
    ++count;
  }
  flush();
}

// ---- streams and views: the game's side -----------------------------------------------------

NetValue NetworkStream::ReceiveNext() {
  // Reading past the end gives an empty value and leaves the position where it is.
  if (next_ >= values_.size()) return std::monostate{};
  return values_[next_++];
}

void detail::WarnStreamType(const char* wanted, const NetValue& got) {
  Log::Warning(std::string("[Network] Stream value read as ") + wanted + " but it is " +
               NetValueTypeName(got));
}

NetworkView* NetworkBehaviour::networkView() const {
  return GetComponent<NetworkView>();
}

void NetworkView::SetViewId(int id) {
  // Ids from kFirstDynamicViewId up belong to objects made at run time; the comparisons with that
  // constant elsewhere rely on scene views staying below it.
  if (id <= 0 || id >= kFirstDynamicViewId) {
    Log::Error("[Network] A scene view id must be 1 to " + std::to_string(kFirstDynamicViewId - 1));
    return;
  }
  auto& c = Client();
  if (viewId_ && c.views[viewId_] == this) c.views.erase(viewId_);
  viewId_ = id;
  // Scene views have no player as owner, so IsMine is true for them on the master client.
  owner_ = 0;
  if (c.views.count(id) && c.views[id] != this)
    Log::Warning("[Network] Two scene views use id " + std::to_string(id) + "; the newer one wins");
  // The older view keeps its id but loses the map entry. OnDestroy compares pointers, so its end
  // does not remove the newer one.
  c.views[id] = this;
}

bool NetworkView::IsMine() const {
  auto& c = Client();
  if (!c.room) return true;  // outside a room whatever exists here is this client's own
  if (owner_ == 0) return c.localActor == c.room->masterClientId();
  return owner_ == c.localActor;
}

NetworkPlayer* NetworkView::Owner() const {
  auto& c = Client();
  return c.room ? c.room->GetPlayer(owner_) : nullptr;
}

void NetworkView::SetOwnershipTransfer(OwnershipOption o) {
  // Kept locally even when nothing is sent below. For a view not yet announced, NetInstantiate
  // puts the value into the instantiation flags.
  transfer_ = o;
  auto& c = Client();
  if (!c.room || viewId_ < kFirstDynamicViewId || !IsMine()) return;
  Writer w(Msg::SetOwnershipOption);
  w.VarU(uint32_t(viewId_));
  w.VarU(uint32_t(o));
  c.SendReliable(w);
}

void NetworkView::RequestOwnership() {
  auto& c = Client();
  if (!c.room || viewId_ < kFirstDynamicViewId) return;
  // Compares the owner itself rather than IsMine, so the master client can still ask to own a room
  // object it merely controls. owner_ does not change here; this just sends the request.
  if (owner_ == c.localActor) return;
  Writer w(Msg::RequestOwnership);
  w.VarU(uint32_t(viewId_));
  c.SendReliable(w);
}

void NetworkView::TransferOwnership(int actorNumber) {
  auto& c = Client();
  if (!c.room || viewId_ < kFirstDynamicViewId) return;
  if (!IsMine()) {
    Log::Warning("[Network] Only the owner can hand view " + std::to_string(viewId_) + " on");
    return;
  }
  // Sends the request and leaves owner_ as it is, so IsMine stays true right after this call.
  Writer w(Msg::TransferOwnership);
  w.VarU(uint32_t(viewId_));
  w.VarU(uint32_t(actorNumber));
  c.SendReliable(w);
}

void NetworkView::RpcWithValues(const std::string& method, RpcTarget target,
                                std::vector<NetValue> args) {
  auto& c = Client();
  if (!c.room || c.state != ClientState::Joined) {
    Log::Warning("[Network] Remote call " + LogText(method) + " outside a room; dropped");
    return;
  }
  if (viewId_ == 0) {
    Log::Error("[Network] Remote call " + LogText(method) +
               " through a view without an id; dropped");
    return;
  }
  bool toMaster = target == RpcTarget::MasterClient;
  bool iAmMaster = c.localActor == c.room->masterClientId();
  // All and AllBuffered go to the server and also run here at once. MasterClient runs here without
  // any message when this client is the master, and is just sent otherwise. Other targets are just
  // sent.
  bool toSelf =
      target == RpcTarget::All || target == RpcTarget::AllBuffered || (toMaster && iAmMaster);
  if (!(toMaster && iAmMaster)) {
    Writer w(Msg::Rpc);
    w.VarU(uint32_t(viewId_));
    w.U8(uint8_t(target));
    w.Str(method);
    w.Values(args);
    c.SendReliable(w);
    if (c.callTap) c.callTap(true, c.localActor, viewId_, method, args);
  }
  // The local handler runs inside this call, before it returns to the caller.
  if (toSelf) c.Deliver(*this, method, args, c.localActor);
}

NetworkView* NetworkView::Find(int viewId) {
  return C().Find(viewId);
}

NetworkClient& NetworkView::Client() const {
  // Falls back to the current client for views that have not been tied to one yet.
  return client_ ? *client_ : C();
}

void NetworkView::OnCreate() {
  // Views built by Spawn come with their client and id already set; others are tied to the current
  // client here, and registered if they have an id.
  if (!client_) client_ = &C();
  if (viewId_ > 0) client_->views[viewId_] = this;
}

void NetworkView::OnDestroy() {
  auto& c = Client();
  auto it = c.views.find(viewId_);
  // The entry may already be gone, or may belong to a newer view with the same id, which must stay
  // registered.
  if (it != c.views.end() && it->second == this) c.views.erase(it);
}

// ---- the service's object operations --------------------------------------------------------

GameObject* Network::Instantiate(const std::string& name, const glm::vec3& pos,
                                 const glm::quat& rot, int group, std::vector<NetValue> data) {
  return C().NetInstantiate(name, pos, rot, group, std::move(data), false);
}

GameObject* Network::InstantiateRoomObject(const std::string& name, const glm::vec3& pos,
                                           const glm::quat& rot, int group,
                                           std::vector<NetValue> data) {
  return C().NetInstantiate(name, pos, rot, group, std::move(data), true);
}

bool Network::Destroy(GameObject* obj) {
  if (!obj) return false;
  NetworkView* v = obj->GetComponent<NetworkView>();
  if (!v) {
    Log::Error("[Network] Destroy of '" + LogText(obj->name) + "', which has no NetworkView");
    return false;
  }
  return Destroy(v);
}

bool Network::Destroy(NetworkView* v) {
  if (!v) return false;
  auto& c = v->Client();
  GameObject* go = v->gameObject();
  // Outside a room, or for a scene view or one without an id, the object is destroyed here alone
  // and no message is sent.
  if (!c.room || v->viewId_ < kFirstDynamicViewId) {
    ::pelangi::Destroy(static_cast<Object*>(go));
    return true;
  }
  if (!v->IsMine()) {
    Log::Warning("[Network] Cannot destroy view " + std::to_string(v->viewId_) + " of '" +
                 LogText(go->name) + "': it belongs to actor " + std::to_string(v->owner_));
    return false;
  }
  Writer w(Msg::Destroy);
  w.VarU(uint32_t(v->viewId_));
  c.SendReliable(w);
  // Taken out of the map at once, so lookups miss the view from here on and messages still
  // arriving for this id find no target.
  c.views.erase(v->viewId_);
  ::pelangi::Destroy(static_cast<Object*>(go));
  return true;
}

}  // namespace pelangi
