/*
 * Turns stick and jump control into walking, turning, jumping and footsteps. In a physics step
 * CharacterInput writes its values into CharacterController, which relates them to the camera,
 * turns the student and moves the body by the velocity the last frame update computed; the frame
 * update then derives the next velocity and drives the animator. The fields steer and accel have
 * two meanings: they arrive as stick axes and leave Move as heading angle and forward share, so
 * the relay has to refill them before the controller's next step. KeyboardJump raises the same
 * jump flag from the space bar.
 */
#include "character/character_controller.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "shell/settings_keys.h"
#include "vehicle/game_input.h"

namespace pelangi {

// ---- locomotion -------------------------------------------------------------------------------

void CharacterController::OnCreate() {
  rigidbody = GetComponent<Rigidbody>();
  if (rigidbody) rigidbody->SetFreezeRotation(true);
  audioSource = GetComponent<AudioSource>();
  player = transform();
  if (!animator) animator = GetComponentInChildren<Animator>();
}

void CharacterController::OnStart() {
  // With m_StepCycle at its default of 0 this is 0 as well, so the first step sounds as soon as
  // the student walks; later ones wait m_StepInterval.
  m_NextStep = m_StepCycle * 0.5f;
  if (Camera* cam = Camera::main()) mainCamera = cam->transform();
}

void CharacterController::OnPhysicsStep() {
  if (mainCamera) {
    glm::vec3 f = mainCamera->forward();
    f.y = 0.f;
    float len = glm::length(f);
    // Rescaled to length 1 so a camera tilted downwards does not slow the walk. Looking straight
    // down leaves no horizontal part, and zero is used instead of dividing by it.
    camForward = len > 0.00001f ? f / len : glm::vec3(0.f);
    m_Move = accel * camForward + steer * mainCamera->right();
  }
  Move(m_Move);
  // From where the student stands now: the transform, so a teleport (leaving a vehicle at its
  // drop point, a scripted move) is kept rather than undone by the body's older pose.
  if (rigidbody) rigidbody->MovePosition(transform()->position() + move * Time::fixedDeltaTime);
  if (accel > 0.f)
    ProgressStepCycle(accel);
  else if (accel < 0.f)
    ProgressStepCycle(0.5f);
}

void CharacterController::Move(glm::vec3 direction) {
  if (glm::length(direction) > 1.f) direction = glm::normalize(direction);
  const glm::vec3 local = player ? player->InverseTransformDirection(direction) : direction;
  CheckGroundStatus();
  // Radians from the facing to the wanted direction. The turn rate is multiplied by this angle, so
  // it eases off as the student lines up: a direction straight to the right gives accel 0, t 0 and
  // 1.57 * 180, about 283 degrees per second.
  steer = std::atan2(local.x, local.z);
  accel = local.z;
  const float t = std::clamp(accel, 0.f, 1.f);
  const float turnSpeed = m_StationaryTurnSpeed + t * (m_MovingTurnSpeed - m_StationaryTurnSpeed);
  if (player) player->Rotate(glm::vec3(0.f, steer * turnSpeed * Time::fixedDeltaTime, 0.f));
}

void CharacterController::OnFrame() {
  input = glm::vec3(steer, 0.f, accel);
  // Turning round (the wanted way more than a right angle off the facing) the student stands
  // and turns: keeping the last velocity, as before, slid the student on at walking speed in
  // the standing pose for the quarter second the turn takes.
  if (player) move = accel >= 0.f ? speed * accel * player->forward() : glm::vec3(0.f);
  if (animator) {
    animator->SetFloat("speed", accel);
    animator->SetFloat("steer", steer);
  }
  if (Grounded && (Input::GetKeyDown(Key::Tab) || jump)) {
    if (animator) animator->SetBool("jump", true);
    if (rigidbody) {
      glm::vec3 v = rigidbody->velocity();
      // Assigned rather than added: the ground ray still hits just after take-off, so a held jump
      // can come through here in several frames without piling up speed.
      rigidbody->SetVelocity(glm::vec3(v.x, jumpPower, v.z));
    }
  }
  if (animator && animator->GetBool("jump") && animator->GetCurrentStateName(0) == "Jump")
    animator->SetBool("jump", false);
  if (player && turn != 0.f) player->Rotate(glm::vec3(0.f, turn, 0.f));
  CheckGroundStatus();
}

void CharacterController::CheckGroundStatus() {
  // Starts 0.1 above the student's position so that ground level with it is still hit; with a
  // length of 0.4 the ray reaches 0.3 below.
  const glm::vec3 origin = transform()->position() + glm::vec3(0.f, 0.1f, 0.f);
  RaycastHit hit;
  if (Physics::Raycast(origin, glm::vec3(0.f, -1.f, 0.f), 0.4f, Physics::kDefaultRaycastLayers,
                       hit)) {
    m_GroundNormal = hit.normal;
    Grounded = true;
    if (animator) animator->applyRootMotion = true;
  } else {
    Grounded = false;
    m_GroundNormal = glm::vec3(0.f, 1.f, 0.f);
    if (animator) animator->applyRootMotion = false;
  }
}

void CharacterController::ProgressStepCycle(float stepSpeed) {
  if (stepSpeed > 0.f) m_StepCycle += Time::fixedDeltaTime * stepSpeed;
  if (m_StepCycle > m_NextStep) {
    m_NextStep = m_StepCycle + m_StepInterval;
    PlayFootStepAudio();
  }
}

void CharacterController::PlayFootStepAudio() {
  if (!Grounded) return;
  const int count = int(m_FootstepSounds.size());
  if (count < 2 || !audioSource) return;
  static std::minstd_rand rng{std::random_device{}()};
  // Slot 0 holds the clip played last and is left out of the draw, so no clip plays twice running.
  // From A B C D, n = 2 plays C and the swap leaves C B A D.
  const int n = std::uniform_int_distribution<int>(1, count - 1)(rng);
  audioSource->PlayOneShot(m_FootstepSounds[size_t(n)]);
  std::swap(m_FootstepSounds[size_t(n)], m_FootstepSounds[0]);
}

// ---- input relay ------------------------------------------------------------------------------

void CharacterInput::OnCreate() {
  photonView = GetComponent<NetworkView>();
  characterController = GetComponent<CharacterController>();
}

void CharacterInput::OnPhysicsStep() {
  const std::string mode = StoredSettings::GetString(keys::kGameType);
  if (mode == keys::kOffline) {
    if (!externalInput) GetInput();
    ApplyInput();
  } else if (mode == keys::kOnline) {
    // Without the ownership test every student in the room would follow this client's joystick.
    if (photonView && photonView->IsMine() && !externalInput) GetInput();
    ApplyInput();
  }
}

void CharacterInput::GetInput() {
  steer_ = Input::GetAxis("HorizontalJoystick");
  accell_ = Input::GetAxis("VerticalJoystick");
  jump_ = GameInput::Jump;
}

void CharacterInput::ApplyInput() {
  if (!characterController) return;
  characterController->steer = steer_;
  characterController->accel = accell_;
  characterController->jump = jump_;
}

// ---- animator switch --------------------------------------------------------------------------

void DisableAnimator::OnCreate() {
  animator = GetComponent<Animator>();
  if (animator && SceneManager::ActiveSceneName() == "Play") animator->SetEnabled(false);
}

}  // namespace pelangi

namespace pelangi {

void KeyboardJump::OnFrame() {
  if (Input::GetKeyDown(Key::Space) && !TouchKeyboard::visible()) {  // not while typing
    GameInput::Jump = true;
    holding_ = true;
  } else if (holding_ && !Input::GetKey(Key::Space)) {
    GameInput::Jump = false;
    holding_ = false;
  }
}

void KeyboardJump::OnDisable() {
  // OnFrame no longer runs once disabled, so a jump still held would stay on; holding_ keeps this
  // from releasing a jump that Space did not start.
  if (holding_) GameInput::Jump = false;
  holding_ = false;
}

}  // namespace pelangi
