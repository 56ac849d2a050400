# Camera of the mouse tools: the expected pans and distances of
# tests/core/scene/mousetools_test.cpp, from the tools' formulas
# (pan step = dx * (-distance) / height / 5.714; scale: two thirds nearer,
# four thirds farther; zoom position = nearest to -10000 / (distance - 19)).
def step(dx, d, h):
    return dx * (-d) / h / 5.714

# shift: distance -30, height 200, press (10, 10), move to (30, 0)
print("shift1", repr(step(20, -30.0, 200)), repr(step(10, -30.0, 200)))
# shift: start pan (0.25, -0.5), distance at zoom 470, height 425,
# press (100, 100), moves to (115, 93) and (111, 96)
d = 19 - 10000 / 470
px, py = 0.25, -0.5
px += step(15, d, 425); py += step(7, d, 425)
px += step(-4, d, 425); py += step(-3, d, 425)
print("shift2", repr(px), repr(py))
# middle-button scale click at (0, 0) of a 439 x 425 view at -30: centre (220, 212)
print("middle", repr(step(220, -30.0, 425)), repr(step(-212, -30.0, 425)))
# left scale click at (300, 100) of a 400 x 400 view at -30
d2 = -30.0 - (-30.0) / 3
print("left", repr(step(-100, -30.0, 400)), repr(step(-100, -30.0, 400)), d2,
      -10000 / (d2 - 19), repr(19 - 10000 / 256))
print("limits", repr(-400 + (-400) / 3), repr(-1.2 - (-1.2) / 3))
