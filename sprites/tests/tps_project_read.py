#!/usr/bin/env python3
"""Reads a TexturePacker project (.tps) with xml.etree and prints the settings
a sheet needs as one JSON object.

Layout: <data version="1.0"> holds <struct type="Settings">, whose children
come in pairs: a <key> element naming the setting and the element holding its
value. <struct>, <map> and <QSize> hold pairs the same way; <array> holds a
list of values; <true/> and <false/> are booleans; <int>, <uint> and <double>
are numbers; every other element (<string>, <filename>, <enum>, ...) is text.

Usage: tps_project_read.py PROJECT.tps
Exit status 0 with the JSON on standard output, 1 with the reason on
standard error.
"""
import json
import sys
import xml.etree.ElementTree as ET

PAIRED = ("struct", "map", "QSize")


class Refused(Exception):
    pass


def value_of(element):
    tag = element.tag
    if tag in PAIRED:
        return pairs_of(element)
    if tag == "array":
        return [value_of(child) for child in element]
    if tag == "true" or tag == "false":
        if len(element) or (element.text or "").strip():
            raise Refused("<%s/> holds something" % tag)
        return tag == "true"
    if len(element):
        raise Refused("<%s> holds elements" % tag)
    text = element.text or ""
    if tag in ("int", "uint"):
        number = int(text)
        if tag == "uint" and number < 0:
            raise Refused("negative <uint>: %s" % text)
        return number
    if tag == "double":
        return float(text)
    return text


def pairs_of(element):
    children = list(element)
    if len(children) % 2:
        raise Refused("<%s> has a key without a value" % element.tag)
    result = {}
    for key, value in zip(children[0::2], children[1::2]):
        if key.tag != "key":
            raise Refused("<%s> where a <key> belongs" % key.tag)
        if key.text in result:
            raise Refused("the key %s appears twice" % key.text)
        result[key.text] = value_of(value)
    return result


def read(path):
    root = ET.parse(path).getroot()
    if root.tag != "data":
        raise Refused("the root is <%s>, not <data>" % root.tag)
    structs = list(root)
    if len(structs) != 1 or structs[0].tag != "struct" or structs[0].get("type") != "Settings":
        raise Refused("<data> doesn't hold exactly one Settings struct")
    settings = pairs_of(structs[0])
    if settings.get("fileFormatVersion") != 3:
        raise Refused("file format version %r" % settings.get("fileFormatVersion"))
    algorithm = settings["algorithmSettings"]
    sprite = settings["globalSpriteSettings"]
    data_files = settings["dataFileNames"]
    return {
        "dataFormat": settings["dataFormat"],
        "dataFileName": data_files["data"]["name"],
        "textureFileName": settings["textureFileName"],
        "fileList": settings["fileList"],
        "maxWidth": settings["maxTextureSize"]["width"],
        "maxHeight": settings["maxTextureSize"]["height"],
        "shapePadding": settings["shapePadding"],
        "borderPadding": settings["borderPadding"],
        "extrude": sprite["extrude"],
        "powerOfTwo": algorithm["sizeConstraints"] == "POT",
        "allowRotation": settings["allowRotation"],
        "trim": sprite["trimMode"] != "None",
        "autoAlias": settings["autoAliasEnabled"],
        "forceSquared": algorithm["forceSquared"],
        "polygon": algorithm["algorithm"] == "Polygon",
        "multiPack": settings["multiPack"],
    }


def main():
    try:
        result = read(sys.argv[1])
    except (Refused, ET.ParseError, KeyError, TypeError, ValueError) as problem:
        sys.stderr.write("%s: %s\n" % (type(problem).__name__, problem))
        return 1
    sys.stdout.write(json.dumps(result))
    return 0


if __name__ == "__main__":
    sys.exit(main())
