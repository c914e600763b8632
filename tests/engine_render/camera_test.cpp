/*
 * Checks how a camera maps between world, viewport, screen and ray coordinates, how its rectangle
 * and target decide its pixel size, and how cameras are listed. The fixture resets the runtime and
 * sets a 1920 by 1080 screen before each test, and the expected pixel numbers follow from that
 * size. MakeCamera places a node and then adds the camera to it; the tests set fields on that
 * camera and read the results straight away, running frames only where renders are counted.
 */
#include <gtest/gtest.h>

#include "engine/Node.h"
#include "engine/Runtime.h"
#include "engine/Transform.h"
#include "engine/render/Camera.h"

using namespace engine;

namespace {
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Reset();
        Runtime::Get().screen.width = 1920;
        Runtime::Get().screen.height = 1080;
    }
    Camera* MakeCamera(Vector3 pos, Vector3 euler) {
        Node* n = Node::Create("Cam");
        n->transform().SetPosition(pos);
        n->transform().SetEulerAngles(euler);
        return n->AddComponent<Camera>();
    }
};
} // namespace

TEST_F(CameraTest, PerspectiveCentreAndEdgesAndRoundTrips) {
    Camera* cam = MakeCamera({0, 0, 0}, {0, 0, 0});
    cam->fieldOfView = 90.f;
    // Straight ahead lands in the middle of the screen, z being the distance.
    ExpectNear(cam->WorldToScreenPoint({0, 0, 10}), {960, 540, 10});
    // With a 90 degree vertical field the top edge at distance d is d units up.
    ExpectNear(cam->WorldToViewportPoint({0, 10, 10}), {0.5f, 1.f, 10});
    // Half the height at distance 10 is 10 and half the width is 10 * 16 / 9, about 17.8, so this
    // point is the bottom-left corner.
    float aspect = 1920.f / 1080.f;
    ExpectNear(cam->WorldToViewportPoint({-10 * aspect, -10, 10}), {0, 0, 10});

    // Round trips from a turned, moved camera.
    Camera* turned = MakeCamera({3, -2, 5}, {20, 35, 10});
    for (Vector3 p : {Vector3{4, 1, 12}, Vector3{-6, 3, 20}, Vector3{3.5f, -2, 6}}) {
        Vector3 s = turned->WorldToScreenPoint(p);
        // The way back reads the distance from z, so the points must lie in front of the camera.
        EXPECT_GT(s.z, 0.f);
        ExpectNear(turned->ScreenToWorldPoint(s), p);
        ExpectNear(turned->ViewportToWorldPoint(turned->WorldToViewportPoint(p)), p);
    }
    // A ray through a screen point passes through the world point seen there.
    Vector3 target{2, 1, 15};
    Vector3 s = turned->WorldToScreenPoint(target);
    Ray ray = turned->ScreenPointToRay(s);
    Vector3 toTarget = (target - ray.origin).Normalized();
    ExpectNear(ray.direction, toTarget);
    // The ray starts on the near plane, not at the camera. A slanted ray covers near / cos(angle)
    // to reach that plane, and the dot product of the two unit vectors is the cosine.
    EXPECT_NEAR(Vector3::Distance(ray.origin, turned->transform().position()),
                turned->nearClipPlane / Vector3::Dot(ray.direction, turned->transform().forward()), 1e-3f);
}

TEST_F(CameraTest, OrthographicWithViewportRectAndTargetTexture) {
    Camera* cam = MakeCamera({10, 20, -10}, {0, 0, 0});
    cam->orthographic = true;
    cam->orthographicSize = 5.f;
    cam->SetRect({0, 0.1f, 1, 0.8f});  // a letterbox band
    // 0.1 * 1080 = 108 and 0.8 * 1080 = 864. The aspect follows this band, not the whole screen.
    EXPECT_EQ(cam->pixelRect(), (Rect{0, 108, 1920, 864}));
    float aspect = 1920.f / 864.f;
    EXPECT_NEAR(cam->aspect(), aspect, 1e-5f);
    // The band's corners are size*aspect by size around the camera, whatever the depth.
    ExpectNear(cam->ScreenToWorldPoint({0, 108, 3}), {10 - 5 * aspect, 15, -7});
    // The band's top is 108 + 864 = 972, and depth 7 from z = -10 gives -3.
    ExpectNear(cam->ScreenToWorldPoint({1920, 972, 7}), {10 + 5 * aspect, 25, -3});
    ExpectNear(cam->WorldToScreenPoint({10, 20, 0}), {960, 540, 10});
    Ray r = cam->ScreenPointToRay({100, 200, 0});
    ExpectNear(r.direction, {0, 0, 1});

    // Rendering into a texture: sizes follow the texture, frames are counted.
    auto rt = RenderTexture::Create(512, 256, 0);
    cam->SetTargetTexture(rt);
    // Back to the full rectangle, or the height would be a fraction of the texture's 256.
    cam->SetRect({0, 0, 1, 1});
    EXPECT_EQ(cam->pixelWidth(), 512);
    EXPECT_EQ(cam->pixelHeight(), 256);
    Runtime::Get().RunFrames(3, 0.1f);
    EXPECT_EQ(rt->renderCount(), 3);
    EXPECT_EQ(rt->lastCamera(), cam);
    EXPECT_TRUE(rt->IsCreated());
    cam->SetEnabled(false);
    Runtime::Get().Frame(0.1f);
    EXPECT_EQ(rt->renderCount(), 3);
}

TEST_F(CameraTest, RectIsClampedToTheTarget) {
    Camera* cam = MakeCamera({}, {});
    // The rectangle is cut at the edges, not shifted: x runs from -0.5 to 0.5 and keeps 0 to 0.5,
    // y runs from 0.5 to 1.5 and keeps 0.5 to 1.
    cam->SetRect({-0.5f, 0.5f, 1.f, 1.f});
    EXPECT_EQ(cam->rect(), (Rect{0, 0.5f, 0.5f, 0.5f}));
}

TEST_F(CameraTest, MainCameraAndListOfCamerasByDepth) {
    EXPECT_EQ(Camera::main(), nullptr);
    Camera* a = MakeCamera({}, {});
    Camera* b = MakeCamera({}, {});
    Camera* c = MakeCamera({}, {});
    a->depth = 5;
    b->depth = -1;
    c->node()->tag = "MainCamera";
    // Lowest depth first; the untouched default of c falls between -1 and 5.
    EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{b, c, a}));
    EXPECT_EQ(Camera::main(), c);
    c->node()->SetActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
    EXPECT_EQ(Camera::allCamerasCount(), 2);
    // Switched on again first, so that the null main camera below comes from the destruction and
    // not from the inactive node.
    c->node()->SetActive(true);
    DestroyImmediate(c->node());
    EXPECT_EQ(Camera::main(), nullptr);
    EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{b, a}));
}
