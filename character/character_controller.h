// Walking on foot: the input relay, the locomotion controller and the play-scene animator switch.
//
// The relay hands the joystick and the jump control to the controller every physics step (on a
// remote copy online it hands on what replication wrote). The controller turns that into a
// camera-relative direction, turns the student towards it, moves the body, keeps the animator's
// "speed", "steer" and "jump" up to date, checks the ground and plays footsteps.
#pragma once
#include <memory>
#include <vector>

#include "platform/engine.h"
#include "platform/multiplayer.h"

namespace pelangi {

class CharacterController : public Behaviour {
 public:
  Ref<Transform> mainCamera;
  glm::vec3 camForward{0.f};
  glm::vec3 m_Move{0.f};
  float m_MovingTurnSpeed = 360.f;     // degrees per second at full forward
  float m_StationaryTurnSpeed = 180.f;  // degrees per second standing
  float speed = 4.f;                   // metres per second at full forward
  float jumpPower = 3.f;               // metres per second upwards
  glm::vec3 input{0.f};
  glm::vec3 move{0.f};                 // velocity the physics step applies
  float turn = 0.f;                    // extra yaw, degrees per frame
  Ref<Transform> player;
  Ref<Animator> animator;
  float steer = 0.f;
  float accel = 0.f;
  Ref<Rigidbody> rigidbody;
  bool jump = false;
  bool Grounded = false;
  glm::vec3 m_GroundNormal{0.f};
  Ref<AudioSource> audioSource;
  float m_StepInterval = 1.f;
  std::vector<std::shared_ptr<AudioClip>> m_FootstepSounds;
  float m_StepCycle = 0.f;
  float m_NextStep = 0.f;

  void Move(glm::vec3 direction);

  void OnCreate() override;
  void OnStart() override;
  void OnPhysicsStep() override;
  void OnFrame() override;

 private:
  void CheckGroundStatus();
  void ProgressStepCycle(float stepSpeed);
  void PlayFootStepAudio();
};

class CharacterInput : public NetworkBehaviour {
 public:
  Ref<NetworkView> photonView;
  Ref<CharacterController> characterController;
  // Set by a headless player (pelangi-bot) that writes the values itself: the joystick and the
  // jump button are then not read for this student.
  bool externalInput = false;

  float Steer() const { return steer_; }
  void SetSteer(float v) { steer_ = v; }
  float Accell() const { return accell_; }
  void SetAccell(float v) { accell_ = v; }
  bool Jump() const { return jump_; }
  void SetJump(bool v) { jump_ = v; }

  // Before the controller, so its step turns and walks from this step's stick.
  int executionOrder() const override { return ExecutionOrder::kInputRelay; }
  void OnCreate() override;
  void OnPhysicsStep() override;

 protected:
  virtual void GetInput();
  virtual void ApplyInput();

 private:
  float steer_ = 0.f;
  float accell_ = 0.f;
  bool jump_ = false;
};

// Switches off the animator of its own object in the play scene; elsewhere it keeps running.
class DisableAnimator : public Behaviour {
 public:
  Ref<Animator> animator;
  void OnCreate() override;
};

}  // namespace pelangi

namespace pelangi {

// Desktop stand-in for the jump button: Space held is the button held. Lives on the on-foot
// controls, so it only jumps while walking.
class KeyboardJump : public Behaviour {
 public:
  void OnFrame() override;
  void OnDisable() override;

 private:
  bool holding_ = false;
};

}  // namespace pelangi
