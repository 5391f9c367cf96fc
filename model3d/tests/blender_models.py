"""Run inside Blender (blender -b --factory-startup --python this -- OUT): makes
the test models from Blender's own primitives and writes them as glTF (.gltf
with .bin), GLB, OBJ with MTL and STL into OUT, keeping Blender's axes (no
Y-up turn), together with posed.json: the armature model's evaluated world
positions at three animation times."""
import json
import os
import sys

import bpy

out = sys.argv[sys.argv.index("--") + 1]
scene = bpy.context.scene


def clear():
    bpy.ops.object.select_all(action="SELECT")
    bpy.ops.object.delete()
    for block in (bpy.data.meshes, bpy.data.materials, bpy.data.images, bpy.data.armatures, bpy.data.actions):
        for item in list(block):
            block.remove(item)


def material(name, rgb, image=None):
    m = bpy.data.materials.new(name)
    m.use_nodes = True
    bsdf = m.node_tree.nodes["Principled BSDF"]
    bsdf.inputs["Base Color"].default_value = (rgb[0], rgb[1], rgb[2], 1)
    if image is not None:
        tex = m.node_tree.nodes.new("ShaderNodeTexImage")
        tex.image = image
        m.node_tree.links.new(tex.outputs["Color"], bsdf.inputs["Base Color"])
    return m


def export(name):
    base = os.path.join(out, name)
    bpy.ops.export_scene.gltf(filepath=base + ".gltf", export_format="GLTF_SEPARATE", export_yup=False)
    bpy.ops.export_scene.gltf(filepath=base + ".glb", export_format="GLB", export_yup=False)
    bpy.ops.wm.obj_export(filepath=base + ".obj", forward_axis="Y", up_axis="Z", export_uv=True,
                          export_normals=False, export_materials=True, export_animation=False)
    bpy.ops.export_mesh.stl(filepath=base + ".stl", ascii=False)


clear()
bpy.ops.mesh.primitive_cube_add(size=2, location=(1, 2, 3))
export("cube")

clear()
image = bpy.data.images.new("checker", 4, 4)
image.pixels = [v for i in range(16) for v in ((1, 0, 0, 1) if (i + i // 4) % 2 else (0, 0, 1, 1))]
image.filepath_raw = os.path.join(out, "checker.png")
image.file_format = "PNG"
image.save()
bpy.ops.mesh.primitive_uv_sphere_add(segments=16, ring_count=8, radius=1.5)
bpy.context.object.data.materials.append(material("Checker", (1, 1, 1), image))
export("sphere")

clear()
bpy.ops.mesh.primitive_cube_add(size=1)
cube = bpy.context.object
for name, rgb in (("Red", (1, 0, 0)), ("Green", (0, 1, 0)), ("Blue", (0, 0, 1))):
    cube.data.materials.append(material(name, rgb))
for i, poly in enumerate(cube.data.polygons):
    poly.material_index = i % 3
export("materials")

clear()
scene.render.fps = 24
scene.frame_start = 0
scene.frame_end = 24
bpy.ops.object.armature_add(location=(0, 0, 0))
rig = bpy.context.object
bpy.ops.object.mode_set(mode="EDIT")
bones = rig.data.edit_bones
lower = bones[0]
lower.name = "Lower"
lower.head, lower.tail = (0, 0, 0), (0, 0, 1)
upper = bones.new("Upper")
upper.head, upper.tail = (0, 0, 1), (0, 0, 2)
upper.parent = lower
bpy.ops.object.mode_set(mode="OBJECT")
bpy.ops.mesh.primitive_cylinder_add(vertices=6, radius=0.2, depth=2, location=(0, 0, 1))
bpy.ops.object.mode_set(mode="EDIT")
bpy.ops.mesh.select_all(action="SELECT")
bpy.ops.mesh.subdivide(number_cuts=3)
bpy.ops.object.mode_set(mode="OBJECT")
column = bpy.context.object
column.data.materials.append(material("Skin", (0.8, 0.6, 0.5)))
bpy.ops.object.select_all(action="DESELECT")
column.select_set(True)
rig.select_set(True)
bpy.context.view_layer.objects.active = rig
bpy.ops.object.parent_set(type="ARMATURE_AUTO")
bpy.ops.object.mode_set(mode="POSE")
for bone, axis in (("Lower", 0), ("Upper", 1)):
    pb = rig.pose.bones[bone]
    pb.rotation_mode = "XYZ"
    for frame, angle in ((0, 0.0), (12, 0.6), (24, -0.4)):
        pb.rotation_euler = (0, 0, 0)
        pb.rotation_euler[axis] = angle
        pb.keyframe_insert("rotation_euler", frame=frame)
bpy.ops.object.mode_set(mode="OBJECT")
for fc in rig.animation_data.action.fcurves:
    for k in fc.keyframe_points:
        k.interpolation = "LINEAR"
bpy.ops.object.select_all(action="SELECT")
posed = {}
for frame in (0, 6, 18):
    scene.frame_set(frame)
    deps = bpy.context.evaluated_depsgraph_get()
    evaluated = column.evaluated_get(deps)
    mesh = evaluated.to_mesh()
    posed[str(frame / 24)] = [list(evaluated.matrix_world @ v.co) for v in mesh.vertices]
    evaluated.to_mesh_clear()
scene.frame_set(0)
bpy.ops.export_scene.gltf(filepath=os.path.join(out, "armature.glb"), export_format="GLB", export_yup=False,
                          export_animations=True)
with open(os.path.join(out, "posed.json"), "w") as f:
    json.dump(posed, f)
