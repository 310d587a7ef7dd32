// Internal: the engine's registry of objects, behaviours and routines. Not for game code.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/core.h"
#include "platform/engine/routine.h"

namespace pelangi {

class World {
 public:
  struct RoutineEntry {
    Routine::Handle handle;
    Behaviour* owner = nullptr;
    // Shared ownership lets the flag outlive this entry for as long as another holder keeps a
    // copy.
    std::shared_ptr<bool> done;
    int64_t suspendedFrame = 0;
    bool running = false;
    bool stopRequested = false;
  };

  static GameObject* NewObject(std::string name, Transform* parent);
  // The component is taken by unique_ptr, so the caller gives up ownership and must move it in.
  static void Attach(GameObject* go, std::unique_ptr<Component> c);
  static void SetActive(GameObject* go, bool active);
  static void SetEnabled(Behaviour* b, bool on);
  static void SetParent(Transform* t, Transform* parent);
  static void RequestDestroy(Object* obj, float delay);
  static void Survive(GameObject* go);

  static void BeginConstruction();
  static void EndConstruction();
  static bool constructing();

  static RoutineHandle StartRoutine(Behaviour* b, Routine r);
  static void StopRoutine(Behaviour* b, const RoutineHandle& h);
  static void StopRoutines(Behaviour* b);

  // Frame steps.
  static void RunPendingStarts();
  static void RunPhysicsStep();
  static void RunFrame();
  static void RunRoutines();
  static void RunLateFrame();
  static void ProcessDestroys();
  static void DestroyScene(int sceneId);  // every object of that scene (0 never)
  static void DestroyEverything();

  static int buildSceneId;  // scene new objects join (the active scene)
  static std::vector<GameObject*> objects;   // creation order
  static std::vector<Behaviour*> behaviours;  // creation order
  // The behaviours as the steps walk them: by execution order, then creation. Rebuilt before a
  // walk when behaviours came or went; a walk in progress keeps the list it started with.
  static const std::vector<Behaviour*>& RunOrder();

 private:
  static void Wake(GameObject* go);
  static void Propagate(GameObject* go, bool active);
  static void Teardown(GameObject* go, std::vector<GameObject*>& order);
  static void Resume(RoutineEntry& e);
  static void Finish(RoutineEntry& e);
};

}  // namespace pelangi
