// The showroom's camera and its turn controls: the menu camera orbits the showroom spot, and two
// held buttons beside the student turn the turntable it stands on a step left or right.
#pragma once

namespace pelangi {
class GameObject;
class Transform;
class CameraRotate;
}  // namespace pelangi

namespace pelangi::content {

// Puts the orbit on the menu camera, around spawnPointCar.
void BuildShowroomCamera(GameObject* camera, Transform* spawnPointCar);
// The lawn's surroundings: a hedge and trees in a ring round the showroom, on ground at groundY.
void BuildShowroomGrounds(float groundY);
// KeKiri and KeKanan at the lower corners of parent: held, the turntable turns; let go, it
// turns back.
void BuildTurnButtons(Transform* parent, CameraRotate* turntable);

}  // namespace pelangi::content
