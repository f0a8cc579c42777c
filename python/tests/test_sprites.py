import struct

import pytest

import varnol


def spr_file(indexed, rgba):
    """An SPR file of version 2.0: plain indexed frames of palette indices,
    RGBA frames of (a, b, g, r) pixels bottom row first; entry i of the
    palette is (i, i, i, 0)."""
    out = b"SP" + struct.pack("<HHH", 0x200, len(indexed), len(rgba))
    for width, height, indices in indexed:
        out += struct.pack("<HH", width, height) + bytes(indices)
    for width, height, pixels in rgba:
        out += struct.pack("<HH", width, height) + bytes(pixels)
    return out + b"".join(bytes([i, i, i, 0]) for i in range(256))


def test_sprite_frames_are_rgba_bytes_with_their_size():
    sprite = varnol.decode_sprite(spr_file([(2, 1, [0, 9])], [(1, 1, [0xFF, 3, 2, 1])]))
    assert sprite.indexed_count == 1
    assert [(f.width, f.height) for f in sprite.frames] == [(2, 1), (1, 1)]
    assert sprite.frames[0].rgba == bytes([0, 0, 0, 0, 9, 9, 9, 255])
    assert sprite.frames[1].rgba == bytes([1, 2, 3, 0xFF])
    assert sprite.palette[36:40] == bytes([9, 9, 9, 0])
    with pytest.raises(varnol.VarnolError) as caught:
        varnol.decode_sprite(b"SP\x00\x02")
    assert caught.value.status == 12


def act_file(layers):
    """An ACT file of version 0x204: one action of one frame with the layers
    (x, y, sprite, colour (r, g, b, a), x scale, y scale), no events."""
    out = b"AC" + struct.pack("<HH", 0x204, 1) + bytes(10)
    out += struct.pack("<I", 1) + bytes(32) + struct.pack("<I", len(layers))
    for x, y, sprite, colour, xs, ys in layers:
        out += struct.pack("<iiii", x, y, sprite, 0) + bytes(colour) + struct.pack("<ffiiii", xs, ys, 0, 0, 0, 0)
        out = out[:-8]  # 0x204 layers end after the sprite type
    out += struct.pack("<ii", -1, 0)  # event index, anchor count
    out += struct.pack("<i", 0)  # no events
    out += struct.pack("<f", 4.0)  # the action's delay
    return out


def test_animation_layers_and_the_quillet_rewrites(tmp_path):
    data = act_file([(10, -4, 3, (1, 2, 3, 4), 1.0, 2.0)])
    animation = varnol.decode_animation(data)
    assert animation.version == 0x204
    layer = animation.actions[0].frames[0].layers[0]
    assert (layer.x, layer.y, layer.sprite_number, layer.colour) == (10, -4, 3, (1, 2, 3, 4))
    assert (layer.x_scale, layer.y_scale, layer.size) == (1.0, 2.0, None)
    assert animation.actions[0].frames[0].anchor == (0, 0)

    path = tmp_path / "a.act"
    path.write_bytes(data)
    varnol.act_scale(path, 2, 0.5)
    assert varnol.act_colour(path, alpha=999, red=7) == ["A value is over 255.", "Reset A value is 255."]
    layer = varnol.decode_animation(path.read_bytes()).actions[0].frames[0].layers[0]
    assert (layer.x, layer.y, layer.x_scale, layer.y_scale) == (20, -2, 2.0, 1.0)
    assert layer.colour == (7, 2, 3, 255)
    with pytest.raises(varnol.VarnolError, match="ZERO"):
        varnol.act_scale(path, 0, 1)
