"""The API block's declarations (library/api/decl): the indices the natives name, the native
records and their metadata, the interface maps, the API versions and the block's counts, laid
out by the generator on top of the core block.

Every class and script the block has is declared: the described ones, and the reserved ones
(library/api/decl/reserved.asd) that hold the indices no described class takes. The one count
the declarations cannot reach is the methods': see METHODS_NOT_DESCRIBED."""

import glob
import os
import re
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "abcgen"))

from abcgen.layout import layout_blocks  # noqa: E402
from abcgen.model import ScriptModel  # noqa: E402
from abcgen.parser import parse_file  # noqa: E402

CORE_DECLS = sorted(glob.glob(os.path.join(ROOT, "library", "core", "decl", "*.asd")))
API_DECLS = sorted(glob.glob(os.path.join(ROOT, "library", "api", "decl", "**", "*.asd"), recursive=True))
PLAYER_API = os.path.join(ROOT, "player", "core", "script", "PlayerApiVersions.h")

# The counts of the whole block.
FACTS = {"classes": 440, "scripts": 423, "methods": 4852, "interfaceMethods": 28, "firstInterfaceNumber": 35,
         "nativeMethods": 1926, "nativeClasses": 173}

CLASS_PINS = {
    0: "zinth.errors.IllegalOperationError", 1: "zinth.errors.StackOverflowError", 2: "zinth.errors.ScriptTimeoutError",
    3: "zinth.errors.InvalidSWFError", 4: "zinth.display.ColorCorrection", 5: "zinth.display.ColorCorrectionSupport",
    6: "zinth.text.engine.CFFHinting", 7: "zinth.text.engine.RenderingMode", 8: "zinth.utils.Proxy",
    12: "zinth.desktop.Clipboard", 14: "zinth.filesystem.FileMode", 16: "zinth.net.FileFilter",
    17: "zinth.display.IBitmapDrawable", 18: "zinth.events.IEventDispatcher", 20: "zinth.text.CSMSettings",
    21: "zinth.utils.ObjectOutput", 22: "zinth.utils.ObjectInput", 25: "zinth.utils.IExternalizable",
    29: "zinth.events.Event", 32: "zinth.system.ApplicationDomain", 33: "zinth.filters.BitmapFilter",
    34: "zinth.geom.ColorTransform", 42: "zinth.display.BlendMode", 43: "zinth.events.EventPhase",
    45: "zinth.text.Font", 46: "zinth.text.FontType", 47: "zinth.display.Graphics",
    48: "zinth.display.GradientType", 54: "zinth.display.SpreadMethod", 55: "zinth.display.InterpolationMethod",
    56: "zinth.display.LineScaleMode", 57: "zinth.display.CapsStyle", 58: "zinth.display.JointStyle",
    59: "zinth.display.BitmapDataChannel", 62: "zinth.display.PixelSnapping", 66: "zinth.text.TextLineMetrics",
    67: "zinth.system.SecurityDomain", 69: "zinth.geom.Matrix", 74: "zinth.display.Scene",
    75: "zinth.display.FrameLabel", 77: "zinth.net.ObjectEncoding", 78: "zinth.geom.Point",
    86: "zinth.geom.Rectangle", 90: "zinth.system.Security", 91: "zinth.system.SecurityPrivilege",
    93: "zinth.media.ID3Info", 94: "zinth.media.SoundLoaderContext", 95: "zinth.media.SoundTransform",
    96: "zinth.media.SoundMixer", 99: "zinth.display.StageAlign", 100: "zinth.display.StageAspectRatio",
    101: "zinth.display.StageOrientation", 102: "zinth.display.StageQuality", 103: "zinth.display.StageScaleMode",
    104: "zinth.display.StageDisplayState", 106: "zinth.media.VideoStatus", 107: "zinth.system.Capabilities",
    109: "zinth.text.ime.IIMEClient", 110: "zinth.text.ime.CompositionAttributeRange", 113: "zinth.text.TextExtent",
    114: "zinth.text.TextFieldAutoSize", 115: "zinth.text.TextFieldType", 116: "zinth.text.TextFormat",
    117: "zinth.text.TextFormatDisplay", 118: "zinth.text.TextFormatAlign", 119: "zinth.text.TextRenderer",
    120: "zinth.text.TextInteractionMode", 121: "zinth.text.AntiAliasType", 123: "zinth.text.GridFitType",
    124: "zinth.text.TextColorType", 125: "zinth.text.TextDisplayMode", 126: "zinth.text.FontStyle",
    127: "zinth.text.TextRun", 128: "zinth.text.TextSnapshot", 130: "zinth.geom.Transform",
    133: "zinth.net.URLRequestDefaults", 134: "zinth.net.URLRequestHeader", 137: "zinth.media.StageVideoAvailability",
    138: "zinth.display.NativeWindowResize", 139: "zinth.display.NativeWindowType", 145: "zinth.utils.Dictionary",
    146: "zinth.sampler.StackFrame", 147: "zinth.sampler.Sample", 148: "zinth.sampler.NewObjectSample",
    149: "zinth.sampler.DeleteObjectSample", 153: "zinth.display.NativeWindowSystemChrome", 154: "zinth.display.NativeWindowInitOptions",
    155: "zinth.display.NativeWindowDisplayState", 170: "zinth.geom.Matrix3D", 172: "zinth.geom.Vector3D",
    175: "zinth.ui.ContextMenuClipboardItems", 176: "zinth.display.GraphicsPathCommand", 177: "zinth.display.GraphicsPathWinding",
    178: "zinth.display.IDrawCommand", 179: "zinth.display.IGraphicsData", 180: "zinth.display.IGraphicsFill",
    181: "zinth.display.IGraphicsPath", 182: "zinth.display.IGraphicsStroke", 184: "NetStreamInfo",
    185: "NetStreamMulticastInfo", 186: "NetGroupInfo", 193: "zinth.geom.Orientation3D",
    194: "zinth.media.SoundCodec", 195: "zinth.display.TriangleCulling", 197: "zinth.text.engine.BreakOpportunity",
    199: "zinth.text.engine.DigitCase", 200: "zinth.text.engine.DigitWidth", 202: "zinth.text.engine.FontLookup",
    203: "zinth.text.engine.FontPosture", 204: "zinth.text.engine.FontWeight", 205: "zinth.text.engine.FontMetrics",
    206: "zinth.text.engine.JustificationStyle", 207: "zinth.text.engine.Kerning", 208: "zinth.text.engine.LigatureLevel",
    209: "zinth.text.engine.TextLineCreationResult", 210: "zinth.text.engine.LineJustification", 211: "zinth.text.engine.TabAlignment",
    213: "zinth.text.engine.TextBaseline", 217: "zinth.text.engine.TextLineValidity", 218: "zinth.text.engine.TextRotation",
    219: "zinth.text.engine.TypographicCase", 220: "zinth.display.ShaderPrecision", 221: "zinth.display.Shader",
    222: "zinth.display.ShaderParameter", 223: "zinth.display.ShaderParameterType", 224: "zinth.display.ShaderInput",
    225: "zinth.display.ShaderData", 240: "zinth.globalization.CurrencyParseResult", 249: "zinth.globalization.NumberParseResult",
    256: "zinth.display.BitmapData", 257: "zinth.events.WeakMethodClosure", 258: "zinth.events.WeakFunctionClosure",
    259: "zinth.events.EventDispatcher", 260: "zinth.net.DynamicPropertyOutput", 261: "zinth.events.FileListEvent",
    262: "zinth.events.StorageVolumeChangeEvent", 263: "zinth.events.ActivityEvent", 264: "zinth.events.AccelerometerEvent",
    265: "zinth.events.GeolocationEvent", 266: "zinth.events.MouseEvent", 267: "zinth.events.TextEvent",
    271: "zinth.events.FocusEvent", 273: "zinth.events.HTTPStatusEvent", 275: "zinth.events.SoftKeyboardEvent",
    276: "zinth.events.KeyboardEvent", 278: "zinth.events.NetStatusEvent", 280: "zinth.events.ProgressEvent",
    281: "zinth.events.StageOrientationEvent", 282: "zinth.events.StatusEvent", 283: "zinth.events.SyncEvent",
    285: "zinth.events.TimerEvent", 286: "zinth.events.TouchEvent", 287: "zinth.events.GestureEvent",
    290: "zinth.events.LocationChangeEvent", 291: "zinth.events.InvokeEvent", 294: "zinth.events.SQLEvent",
    295: "zinth.events.SQLUpdateEvent", 296: "zinth.events.OutputProgressEvent", 297: "zinth.events.ShaderEvent",
    298: "zinth.events.SampleDataEvent", 300: "zinth.events.DatagramSocketDataEvent", 301: "zinth.events.ServerSocketConnectEvent",
    302: "zinth.events.DNSResolverEvent", 303: "zinth.automation.StageCaptureEvent", 304: "zinth.events.NativeProcessExitEvent",
    305: "zinth.events.MediaEvent", 306: "zinth.filters.BevelFilter", 307: "zinth.filters.BlurFilter",
    308: "zinth.filters.ColorMatrixFilter", 309: "zinth.filters.ConvolutionFilter", 310: "zinth.filters.DisplacementMapFilter",
    311: "zinth.filters.DropShadowFilter", 312: "zinth.filters.GlowFilter", 313: "zinth.filters.GradientBevelFilter",
    314: "zinth.filters.GradientGlowFilter", 315: "zinth.filters.ShaderFilter", 316: "zinth.system.JPEGLoaderContext",
    317: "zinth.xml.XMLDocument", 330: "zinth.text.engine.GroupElement", 331: "zinth.text.engine.TextElement",
    343: "zinth.net.FileReference", 345: "zinth.display.DisplayObject", 348: "zinth.media.Camera",
    350: "zinth.display.NativeMenu", 351: "zinth.events.UncaughtErrorEvents", 352: "zinth.display.LoaderInfo",
    354: "zinth.media.Microphone", 355: "zinth.net.NetConnection", 357: "zinth.net.NetStream",
    358: "zinth.printing.PrintJob", 359: "telvo.utils.ProductManager", 362: "zinth.net.SharedObject",
    364: "zinth.media.Sound", 365: "zinth.media.SoundChannel", 366: "zinth.text.StyleSheet",
    372: "zinth.display.NativeWindow", 374: "zinth.desktop.NativeApplication", 375: "zinth.display.NativeMenuItem",
    394: "zinth.media.MediaPromise", 396: "zinth.events.FullScreenEvent", 397: "zinth.events.NativeDragEvent",
    398: "zinth.events.ScreenMouseEvent", 399: "zinth.events.DataEvent", 400: "zinth.events.ErrorEvent",
    401: "zinth.events.IMEEvent", 402: "zinth.events.PressAndTapGestureEvent", 403: "zinth.events.TransformGestureEvent",
    405: "zinth.filesystem.File", 406: "zinth.display.InteractiveObject", 407: "zinth.display.AVM1Movie",
    408: "zinth.display.Bitmap", 409: "zinth.display.MorphShape", 410: "zinth.display.Shape",
    411: "zinth.text.StaticText", 412: "zinth.media.Video", 419: "zinth.events.IOErrorEvent",
    420: "zinth.events.UncaughtErrorEvent", 421: "zinth.events.SecurityErrorEvent", 422: "zinth.events.AsyncErrorEvent",
    423: "zinth.events.SQLErrorEvent", 425: "zinth.display.DisplayObjectContainer", 426: "zinth.display.SimpleButton",
    427: "zinth.text.TextField", 431: "zinth.display.Sprite", 432: "zinth.display.Loader",
    433: "zinth.display.FocusDirection", 434: "zinth.display.Stage", 435: "zinth.text.engine.TextLine",
    437: "zinth.display.MovieClip",
}

# Class ids that native code names when it makes instances or typed vectors of the class.
CLASS_PINS.update({196: "zinth.text.engine.ContentElement", 216: "zinth.text.engine.TextLineMirrorRegion",
                   277: "zinth.events.ContextMenuEvent", 382: "zinth.net.NetStreamPlayOptions",
                   438: "zinth.media.StageWebViewImpl", 439: "zinth.media.StageWebView",
                   349: "zinth.media.CameraUI"})
# The application and video event classes' own table of indices.
CLASS_PINS.update({272: "zinth.events.HTMLUncaughtScriptExceptionEvent", 274: "zinth.events.BrowserInvokeEvent",
                   279: "zinth.events.NetFilterEvent", 284: "zinth.events.VideoEvent",
                   288: "zinth.events.StageVideoEvent", 289: "zinth.events.StageVideoAvailabilityEvent",
                   292: "zinth.events.NativeWindowBoundsEvent", 293: "zinth.events.NativeWindowDisplayStateEvent"})

# Indices no declaration source cites but the interface numbers need: the numbers follow the
# class indices, and the two property-output interfaces take 40 and 41, between the
# dispatcher's (18) and IExternalizable's (25); 19 and 23 are free there. The four later
# interfaces take 54, 55, 57 and 62 after IIMEClient's ten (44-53): the first free indices after
# IIMEClient's 109, in that order.
CHOSEN_PINS = {19: "zinth.net.IDynamicPropertyOutput", 23: "zinth.net.IDynamicPropertyWriter",
               111: "zinth.accessibility.ISearchableText", 112: "zinth.accessibility.ISimpleTextSelection",
               122: "zinth.desktop.IFilePromise", 129: "zinth.security.IURIDereferencer",
               # JPEGLoaderContext (316) extends it: its base must come first.
               299: "zinth.system.LoaderContext"}
CLASS_PINS.update(CHOSEN_PINS)

# The indices no described class takes, held by reserved classes (private, empty), with the
# script that creates each; the first script holds two of them.
RESERVED = {340: 400, 341: 400, 342: 401, 360: 402, 361: 403, 381: 404, 389: 405, 390: 406, 391: 407,
            392: 408, 393: 412, 404: 413, 416: 414, 417: 419, 418: 421, 424: 422}

# Methods the block counts but no source describes: the described classes' methods, the reserved
# classes' constructors and class initialisers and their scripts' initialisers fall short of the
# block's 4,851 by this many. No declaration can supply methods nobody names, so the methods count
# is held at the declared total, and a change in either shows here.
METHODS_NOT_DESCRIBED = 116

# Script index -> the classes its initialiser creates, in order.
SCRIPT_PINS = {
    # Chosen, not cited: scanHardware's compiled body is named by its script in C++.
    217: ["zinth.media.Camera"],
    12: ["zinth.desktop.ClipboardFormats", "zinth.desktop.ClipboardTransferMode", "zinth.desktop.Clipboard"],
    333: ["zinth.display.DisplayObject"], 340: ["zinth.display.LoaderInfo"], 346: ["zinth.printing.PrintJob"],
    351: ["zinth.media.Sound"], 352: ["zinth.media.SoundChannel"], 353: ["zinth.text.StyleSheet"],
    390: ["zinth.display.InteractiveObject"], 391: ["zinth.display.AVM1Movie"], 392: ["zinth.display.Bitmap"],
    393: ["zinth.display.MorphShape"], 394: ["zinth.display.Shape"], 395: ["zinth.text.StaticText"],
    396: ["zinth.media.Video"], 409: ["zinth.display.DisplayObjectContainer"], 410: ["zinth.display.SimpleButton"],
    411: ["zinth.text.TextField"], 415: ["zinth.display.Sprite"], 416: ["zinth.display.Loader"],
    417: ["zinth.display.FocusDirection", "zinth.display.Stage"], 418: ["zinth.text.engine.TextLine"],
    420: ["zinth.display.MovieClip"],
}

# API versions of names other than 660.
VERSIONS = {"zinth.display.FocusDirection": 661, "zinth.text.engine.TextLine": 662,
            "zinth.system.JPEGLoaderContext": 662, "zinth.net.SecureSocket": 667, "zinth.media.StageWebView": 669,
            "zinth.media.MediaType": 669,
            ("zinth.media.StageWebView", "drawViewPortToBitmapData"): 671,
            ("zinth.events.Event", "PREPARING"): 671, ("zinth.events.Event", "STANDARD_OUTPUT_CLOSE"): 668,
            ("zinth.events.Event", "STANDARD_ERROR_CLOSE"): 668, ("zinth.events.Event", "STANDARD_INPUT_CLOSE"): 668,
            ("zinth.system.ApplicationDomain", "MIN_DOMAIN_MEMORY_LENGTH"): 662,
            ("zinth.system.ApplicationDomain", "domainMemory"): 662}

# Names that belong to two API versions and are declared under the first alone: the first's
# compatibility set must hold every version the second's does, or the name would lose reach.
DOUBLE_VERSIONS = {"zinth.system.JPEGLoaderContext": (662, 663), "zinth.net.SecureSocket": (667, 668),
                   ("zinth.system.ApplicationDomain", "MIN_DOMAIN_MEMORY_LENGTH"): (662, 663),
                   ("zinth.system.ApplicationDomain", "domainMemory"): (662, 663)}

# Names that belong to two API versions neither of whose compatibility sets holds the
# other's: one mark would hide them from some content, so they carry both.
SPLIT_VERSIONS = {("zinth.system.System", "disposeXML"): (666, 667)}

NATIVE_CLASS_ORDER = (
    "zinth.utils.Proxy", "zinth.desktop.Clipboard", "zinth.system.System", "zinth.system.QXCommand",
    "zinth.net.FileFilter", "zinth.text.CSMSettings", "zinth.utils.ObjectOutput", "zinth.utils.ObjectInput",
    "zinth.accessibility.Accessibility", "zinth.events.Event", "zinth.system.ApplicationDomain", "zinth.filters.BitmapFilter",
    "zinth.geom.ColorTransform", "telvo.utils.CustomActions", "zinth.external.ExternalInterface", "zinth.text.Font",
    "zinth.display.Graphics", "zinth.ui.Keyboard", "zinth.system.SecurityDomain", "zinth.geom.Matrix",
    "zinth.ui.MouseCursorData", "zinth.ui.Mouse", "zinth.ui.Multitouch", "zinth.net.GroupSpecifier",
    "zinth.net.ObjectEncoding", "zinth.geom.Point", "zinth.geom.Rectangle", "zinth.net.Responder",
    "zinth.system.Security", "zinth.media.SoundTransform", "zinth.media.SoundMixer", "zinth.system.Capabilities",
    "zinth.text.TextFormat", "zinth.text.TextRenderer", "zinth.text.TextSnapshot", "zinth.geom.Transform",
    "zinth.net.URLRequest", "zinth.net.URLRequestDefaults", "zinth.net.URLVariables", "zinth.xml.XMLNode",
    "zinth.xml.XMLParser", "zinth.xml.XMLTag", "telvo.utils.XMLUI", "zinth.utils.Dictionary",
    "zinth.sampler.StackFrame", "zinth.sampler.Sample", "zinth.sampler.NewObjectSample", "zinth.sampler.DeleteObjectSample",
    "zinth.trace.Trace", "zinth.display.NativeWindowInitOptions", "zinth.geom.Matrix3D", "zinth.geom.Utils3D",
    "zinth.geom.Vector3D", "zinth.geom.PerspectiveProjection", "zinth.text.engine.ContentElement", "zinth.text.engine.ElementFormat",
    "zinth.text.engine.FontDescription", "zinth.text.engine.TabStop", "zinth.text.engine.TextBlock", "zinth.text.engine.TextJustifier",
    "zinth.text.engine.TextLineMirrorRegion", "zinth.display.Shader", "zinth.display.ShaderParameter", "zinth.display.ShaderInput",
    "zinth.display.ShaderData", "zinth.automation.ActionGenerator", "zinth.automation.Configuration", "zinth.globalization.Collator",
    "zinth.globalization.CurrencyParseResult", "zinth.globalization.CurrencyFormatter", "zinth.globalization.DateTimeFormatter", "zinth.globalization.LocaleID",
    "zinth.globalization.NumberParseResult", "zinth.globalization.NumberFormatter", "zinth.globalization.StringTools", "zinth.desktop.FilePromiseWrapper",
    "zinth.display.BitmapData", "zinth.events.WeakMethodClosure", "zinth.events.WeakFunctionClosure", "zinth.events.EventDispatcher",
    "zinth.net.DynamicPropertyOutput", "zinth.events.MouseEvent", "zinth.events.TextEvent", "zinth.events.SoftKeyboardEvent",
    "zinth.events.KeyboardEvent", "zinth.events.TimerEvent", "zinth.events.TouchEvent", "zinth.events.GestureEvent",
    "zinth.automation.StageCaptureEvent", "zinth.filters.BevelFilter", "zinth.filters.BlurFilter", "zinth.filters.ColorMatrixFilter",
    "zinth.filters.ConvolutionFilter", "zinth.filters.DisplacementMapFilter", "zinth.filters.DropShadowFilter", "zinth.filters.GlowFilter",
    "zinth.filters.GradientBevelFilter", "zinth.filters.GradientGlowFilter", "zinth.filters.ShaderFilter", "zinth.text.engine.GraphicElement",
    "zinth.text.engine.GroupElement", "zinth.text.engine.TextElement", "zinth.text.engine.SpaceJustifier", "zinth.text.engine.EastAsianJustifier",
    "zinth.filesystem.FileStream", "zinth.net.FileReference", "zinth.net.FileReferenceList", "zinth.display.DisplayObject",
    "zinth.sensors.Accelerometer", "zinth.sensors.Geolocation", "zinth.media.Camera", "zinth.media.CameraUI",
    "zinth.display.NativeMenu", "zinth.display.LoaderInfo", "zinth.net.LocalConnection", "zinth.media.Microphone",
    "zinth.net.NetConnection", "zinth.net.NetGroup", "zinth.net.NetStream", "zinth.printing.PrintJob",
    "telvo.utils.ProductManager", "zinth.net.SharedObject", "zinth.net.Socket", "zinth.media.Sound",
    "zinth.media.SoundChannel", "zinth.text.StyleSheet", "zinth.system.IME", "zinth.utils.Timer",
    "zinth.net.URLLoader", "zinth.net.URLStream", "zinth.display.NativeWindow", "zinth.net.XMLSocket",
    "zinth.desktop.NativeApplication", "zinth.display.NativeMenuItem", "zinth.display.Screen", "zinth.desktop.Icon",
    "zinth.data.SQLConnection", "zinth.data.SQLStatement", "zinth.net.NetStreamPlayOptions", "zinth.display.ShaderJob",
    "zinth.automation.StageCapture", "zinth.desktop.NativeProcess", "InboundPipe", "OutboundPipe",
    "zinth.media.InputMediaStream", "zinth.media.MediaPromise", "zinth.media.CameraRoll", "zinth.events.PressAndTapGestureEvent",
    "zinth.events.TransformGestureEvent", "zinth.filesystem.File", "zinth.display.InteractiveObject", "zinth.display.AVM1Movie",
    "zinth.display.Bitmap", "zinth.display.MorphShape", "zinth.display.Shape", "zinth.text.StaticText",
    "zinth.media.Video", "zinth.ui.ContextMenu", "zinth.ui.ContextMenuItem", "zinth.desktop.InteractiveIcon",
    "zinth.display.DisplayObjectContainer", "zinth.display.SimpleButton", "zinth.text.TextField", "zinth.desktop.DockIcon",
    "zinth.desktop.NativeWindowIcon", "zinth.desktop.SystemTrayIcon", "zinth.display.Sprite", "zinth.display.Loader",
    "zinth.display.Stage", "zinth.text.engine.TextLine", "zinth.display.MovieClip", "zinth.media.StageWebViewImpl",
    "zinth.media.StageWebView",
)
OWN_CONSTRUCT = {
    "zinth.system.System", "zinth.system.QXCommand", "zinth.accessibility.Accessibility", "telvo.utils.CustomActions",
    "zinth.external.ExternalInterface", "zinth.ui.Keyboard", "zinth.ui.Mouse", "zinth.ui.Multitouch",
    "zinth.system.Security", "zinth.system.Capabilities", "telvo.utils.XMLUI", "zinth.geom.Utils3D",
    "zinth.text.engine.TextLineMirrorRegion", "zinth.automation.Configuration", "zinth.events.WeakMethodClosure", "zinth.events.WeakFunctionClosure",
    "zinth.display.DisplayObject", "zinth.display.InteractiveObject", "zinth.display.AVM1Movie", "zinth.display.Bitmap",
    "zinth.display.MorphShape", "zinth.display.Shape", "zinth.text.StaticText", "zinth.media.Video",
    "zinth.display.DisplayObjectContainer", "zinth.display.SimpleButton", "zinth.text.TextField", "zinth.display.Sprite",
    "zinth.text.engine.TextLine", "zinth.display.MovieClip", "zinth.media.StageWebViewImpl",
}
CLASS_SLOT_BLOCKS = {
    "Clipboard": 6, "System": 1, "Event": 48, "ExternalInterface": 1, "Keyboard": 276, "ObjectEncoding": 3,
    "Security": 5, "URLRequest": 1, "URLRequestDefaults": 10, "Trace": 7, "Vector3D": 3, "ContentElement": 1,
    "LocaleID": 1, "MouseEvent": 17, "TextEvent": 2, "SoftKeyboardEvent": 3, "KeyboardEvent": 2, "TimerEvent": 2,
    "TouchEvent": 8, "GestureEvent": 1, "StageCaptureEvent": 1, "FileReference": 4, "CameraUI": 1, "NetConnection": 11,
    "NetGroup": 18, "NetStream": 37, "SharedObject": 7, "Socket": 1, "NativeApplication": 6, "SQLConnection": 1,
    "StageCapture": 3, "PressAndTapGestureEvent": 1, "TransformGestureEvent": 4, "File": 28, "TextField": 1, "SystemTrayIcon": 1,
    "Loader": 2, "Stage": 3, "TextLine": 1,
}
INSTANCE_SLOT_BLOCKS = {
    "CSMSettings": 3, "ColorTransform": 8, "Matrix": 6, "GroupSpecifier": 15, "Point": 2, "Rectangle": 4,
    "StackFrame": 4, "Sample": 2, "NewObjectSample": 2, "DeleteObjectSample": 2, "Vector3D": 4, "ContentElement": 1,
    "TextBlock": 1, "FilePromiseWrapper": 2, "MouseEvent": 10, "TextEvent": 1, "SoftKeyboardEvent": 2, "KeyboardEvent": 3,
    "TouchEvent": 12, "GestureEvent": 6, "StageCaptureEvent": 2, "LocalConnection": 1, "PrintJob": 1, "Socket": 3,
    "StyleSheet": 1, "Timer": 3, "URLLoader": 5, "XMLSocket": 3, "NativeApplication": 8, "Icon": 1,
    "SQLConnection": 2, "SQLStatement": 3, "NetStreamPlayOptions": 6, "MediaPromise": 1, "TransformGestureEvent": 5, "InteractiveObject": 6,
    "AVM1Movie": 1, "Loader": 4, "Stage": 1, "TextLine": 1,
}
DISPATCHER_ONLY = (
    "zinth.events.EventDispatcher", "zinth.filesystem.StorageVolumeInfo", "zinth.net.FileReference", "zinth.net.FileReferenceList",
    "zinth.display.DisplayObject", "zinth.sensors.Accelerometer", "zinth.sensors.Geolocation", "zinth.media.Camera",
    "zinth.media.CameraUI", "zinth.display.NativeMenu", "zinth.events.UncaughtErrorEvents", "zinth.display.LoaderInfo",
    "zinth.net.LocalConnection", "zinth.media.Microphone", "zinth.net.NetConnection", "zinth.net.NetGroup",
    "zinth.net.NetStream", "zinth.printing.PrintJob", "telvo.utils.ProductManager", "zinth.net.SharedObject",
    "zinth.media.Sound", "zinth.media.SoundChannel", "zinth.text.StyleSheet", "zinth.system.IME",
    "zinth.utils.Timer", "zinth.net.URLLoader", "zinth.media.StageVideo", "zinth.display.NativeWindow",
    "zinth.net.XMLSocket", "zinth.desktop.NativeApplication", "zinth.display.NativeMenuItem", "zinth.display.Screen",
    "zinth.desktop.Icon", "zinth.data.SQLConnection", "zinth.data.SQLStatement", "zinth.security.XMLSignatureValidator",
    "zinth.net.NetStreamPlayOptions", "zinth.display.ShaderJob", "zinth.net.NetworkInfo", "zinth.net.DatagramSocket",
    "zinth.net.ServerSocket", "zinth.net.dns.DNSResolver", "zinth.automation.StageCapture", "zinth.desktop.NativeProcess",
    "zinth.media.CameraRoll", "zinth.filesystem.File", "zinth.display.InteractiveObject", "zinth.display.AVM1Movie",
    "zinth.display.Bitmap", "zinth.display.MorphShape", "zinth.display.Shape", "zinth.text.StaticText",
    "zinth.media.Video", "zinth.ui.ContextMenu", "zinth.utils.SetIntervalTimer", "zinth.ui.ContextMenuItem",
    "zinth.desktop.InteractiveIcon", "zinth.display.DisplayObjectContainer", "zinth.display.SimpleButton", "zinth.text.TextField",
    "zinth.desktop.DockIcon", "zinth.desktop.NativeWindowIcon", "zinth.desktop.SystemTrayIcon", "zinth.display.Sprite",
    "zinth.display.Loader", "zinth.display.Stage", "zinth.text.engine.TextLine", "zinth.html.HTMLLoader",
    "zinth.display.MovieClip", "zinth.media.StageWebViewImpl", "zinth.media.StageWebView",
)
NATIVES_BY_PACKAGE = {
    "zinth.display": (371, ('AVM1Movie', 'Bitmap', 'BitmapData', 'DisplayObject', 'DisplayObjectContainer', 'Graphics', 'InteractiveObject', 'Loader', 'LoaderInfo', 'MovieClip', 'NativeWindow', 'NativeWindowInitOptions', 'Screen', 'Shader', 'ShaderData', 'ShaderInput', 'ShaderJob', 'ShaderParameter', 'Shape', 'SimpleButton', 'Sprite', 'Stage',)),
    "zinth.net": (210, ('DynamicPropertyOutput', 'FileFilter', 'FileReference', 'FileReferenceList', 'GroupSpecifier', 'NetConnection', 'NetGroup', 'NetStream', 'ObjectEncoding', 'Responder', 'SharedObject', 'Socket', 'URLRequest', 'URLRequestDefaults', 'URLStream',)),
    "zinth.text.engine": (171, ('ContentElement', 'EastAsianJustifier', 'ElementFormat', 'FontDescription', 'GraphicElement', 'GroupElement', 'SpaceJustifier', 'TabStop', 'TextBlock', 'TextElement', 'TextJustifier', 'TextLine', 'TextLineMirrorRegion',)),
    "zinth.text": (154, ('Font', 'StaticText', 'StyleSheet', 'TextField', 'TextFormat', 'TextRenderer', 'TextSnapshot',)),
    "zinth.filters": (154, ('BevelFilter', 'BlurFilter', 'ColorMatrixFilter', 'ConvolutionFilter', 'DisplacementMapFilter', 'DropShadowFilter', 'GlowFilter', 'GradientBevelFilter', 'GradientGlowFilter', 'ShaderFilter',)),
    "zinth.media": (146, ('Camera', 'CameraRoll', 'CameraUI', 'InputMediaStream', 'MediaPromise', 'Microphone', 'Sound', 'SoundChannel', 'SoundMixer', 'SoundTransform', 'StageWebView', 'StageWebViewImpl', 'Video',)),
    "zinth.globalization": (120, ('Collator', 'CurrencyFormatter', 'CurrencyParseResult', 'DateTimeFormatter', 'LocaleID', 'NumberFormatter', 'NumberParseResult', 'StringTools',)),
    "zinth.desktop": (102, ('Clipboard', 'DockIcon', 'FilePromiseWrapper', 'NativeApplication', 'NativeProcess', 'NativeWindowIcon', 'SystemTrayIcon',)),
    "zinth.filesystem": (91, ('File', 'FileStream',)),
    "zinth.system": (69, ('ApplicationDomain', 'Capabilities', 'QXCommand', 'Security', 'SecurityDomain', 'System',)),
    "zinth.events": (59, ('Event', 'EventDispatcher', 'GestureEvent', 'KeyboardEvent', 'MouseEvent', 'PressAndTapGestureEvent', 'TextEvent', 'TimerEvent', 'TouchEvent', 'WeakMethodClosure',)),
    "zinth.geom": (49, ('Matrix3D', 'PerspectiveProjection', 'Transform', 'Utils3D',)),
    "zinth.utils": (41, ('Dictionary', 'ObjectInput', 'ObjectOutput', 'Proxy', 'Timer',)),
    "zinth.data": (41, ('SQLConnection', 'SQLStatement',)),
    "": (35, ('InboundPipe', 'OutboundPipe',)),
    "zinth.ui": (25, ('Keyboard', 'Mouse', 'MouseCursorData', 'Multitouch',)),
    "telvo.utils": (15, ('CustomActions', 'ProductManager', 'XMLUI',)),
    "zinth.xml": (11, ('XMLNode', 'XMLParser', 'XMLTag',)),
    "zinth.external": (8, ('ExternalInterface',)),
    "zinth.automation": (8, ('ActionGenerator', 'Configuration', 'StageCapture',)),
    "zinth.sensors": (6, ('Accelerometer', 'Geolocation',)),
    "zinth.trace": (4, ('Trace',)),
    "zinth.accessibility": (3, ('Accessibility',)),
    "zinth.sampler": (2, ('NewObjectSample',)),
}

# Package-level natives: handler class -> (package, functions).
PACKAGE_NATIVES = {
    "ZinthUtilScript": ("zinth.utils", ("watson", "trace", "unescapeMultiByte", "escapeMultiByte", "getTimer",
                                        "getDefinitionByName", "getAliasName")),
    "ZinthNetScript": ("zinth.net", ("sendToURL", "navigateToURL", "getClassByAlias", "registerClassAlias")),
    "ZinthDebuggerScript": ("zinth.debugger", ("enterDebugger",)),
    "QuillanovaUtilScript": ("telvo.utils", ("KrExecute", "KrEndCommand")),
    "ZinthProfilerScript": ("zinth.profiler", ("showRedrawRegions", "profile")),
    "SamplerScript": ("zinth.sampler", ("getMasterString", "getSavedThis", "getLexicalScopes", "isGetterSetter",
                                        "_getInvocationCount", "getSampleCount", "getSamples", "getMemberNames",
                                        "getSize", "_setSamplerCallback", "sampleInternalAllocs", "pauseSampling",
                                        "stopSampling", "startSampling", "clearSamples")),
}

# Native names other than N + "Class" / N + "Object" (None: no instance class named).
SCRIPT_OBJECT_INSTANCES = (
    "zinth.system.System", "zinth.system.QXCommand", "zinth.accessibility.Accessibility", "telvo.utils.CustomActions",
    "zinth.external.ExternalInterface", "zinth.ui.Keyboard", "zinth.ui.Mouse", "zinth.ui.Multitouch",
    "zinth.net.ObjectEncoding", "zinth.system.Security", "zinth.system.Capabilities", "zinth.text.TextRenderer",
    "zinth.net.URLRequestDefaults", "zinth.net.URLVariables", "zinth.xml.XMLNode", "telvo.utils.XMLUI",
    "zinth.geom.Utils3D", "zinth.automation.Configuration")
NATIVE_NAMES = {
    "zinth.trace.Trace": ("TraceClass", None),
    "zinth.net.GroupSpecifier": ("GroupspecClass", "GroupspecObject"),
    "zinth.display.NativeWindowInitOptions": ("WindowInitOptionsClass", "WindowInitOptionsObject"),
    "zinth.events.WeakMethodClosure": ("WeakMethodClosureClass", "WeakMethodClosure"),
    "zinth.events.WeakFunctionClosure": ("WeakFunctionClosureClass", "WeakFunctionClosure"),
    "zinth.filters.GradientBevelFilter": ("GradientBevelFilterClass", "GradientGlowAndBevelFilterObject"),
    "zinth.filters.GradientGlowFilter": ("GradientGlowFilterClass", "GradientGlowAndBevelFilterObject"),
    "zinth.display.DisplayObject": ("DisplayObjectClass", "DisplayObject"),
    "zinth.display.InteractiveObject": ("InteractiveObjectClass", "InteractiveObject"),
    "zinth.display.DisplayObjectContainer": ("ContainerClass", "ContainerObject"),
    "zinth.display.NativeMenu": ("MenuClass", "MenuObject"),
    "zinth.display.NativeMenuItem": ("MenuItemClass", "MenuItemObject"),
    "zinth.display.NativeWindow": ("WindowClass", "WindowObject"),
    "zinth.desktop.NativeApplication": ("ApplicationClass", "ApplicationObject"),
    "zinth.desktop.NativeWindowIcon": ("WindowIconClass", "WindowIconObject"),
}
NATIVE_NAMES.update({c: (c.rpartition(".")[2] + "Class", "ScriptObject") for c in SCRIPT_OBJECT_INSTANCES})


def expand(pairs):
    """{number: disp} from ranges written as ((first, last), first_disp) or (number, disp)."""
    out = {}
    for key, disp in pairs:
        first, last = key if isinstance(key, tuple) else (key, key)
        for k in range(first, last + 1):
            out[k] = disp + (k - first)
    return out


DISPATCHER = [((35, 39), 6)]
SOCKET = [(0, 23), ((1, 13), 35), (14, 55), ((15, 18), 56), ((19, 29), 24), (30, 54), ((31, 34), 56)] + DISPATCHER
INTERFACE_MAPS = {
    "zinth.utils.ObjectOutput": [((19, 34), 4)], "OutboundPipe": [((19, 34), 4)],
    "zinth.utils.ObjectInput": [((0, 13), 4), ((14, 18), 19)], "InboundPipe": [((0, 13), 4), ((14, 18), 19)],
    "zinth.net.Socket": SOCKET, "zinth.net.SecureSocket": SOCKET,
    "zinth.filesystem.FileStream": [(0, 31), (1, 29), (2, 30), (3, 38), (4, 37), (5, 40), (6, 34), (7, 39), (8, 33),
                                    (9, 32), (10, 35), (11, 41), (12, 42), (13, 23), (14, 36), (15, 27), (16, 28),
                                    (17, 25), (18, 26), (19, 45), (20, 43), (21, 44), (22, 51), (23, 48), (24, 52),
                                    (25, 47), (26, 46), (27, 49), (28, 53), (29, 54), (30, 50), (31, 27), (32, 28),
                                    (33, 25), (34, 26)] + DISPATCHER,
    "zinth.net.URLStream": [((0, 5), 16), (6, 23), (7, 22), ((8, 12), 24), (13, 31), ((14, 18), 34)] + DISPATCHER,
    "zinth.media.InputMediaStream": [(0, 23), (1, 21), (2, 22), (3, 30), (4, 29), (5, 32), (6, 26), (7, 31), (8, 25),
                                     (9, 24), (10, 27), (11, 33), (12, 34), (13, 15), (14, 28), (15, 19), (16, 20),
                                     (17, 17), (18, 18)] + DISPATCHER,
    "zinth.media.MediaPromise": DISPATCHER + [(57, 28), (58, 15), ((59, 61), 17)],
    "zinth.net.DynamicPropertyOutput": [(40, 4)],
}
INTERFACE_MAPS.update({c: DISPATCHER for c in DISPATCHER_ONLY})

# The interfaces of the block with their methods in number order, from 35 on.
INTERFACES = (
    ("zinth.events.IEventDispatcher", ("addEventListener", "removeEventListener", "dispatchEvent", "hasEventListener",
                                       "willTrigger")),
    ("zinth.net.IDynamicPropertyOutput", ("writeDynamicProperty",)),
    ("zinth.net.IDynamicPropertyWriter", ("writeDynamicProperties",)),
    ("zinth.utils.IExternalizable", ("writeExternal", "readExternal")),
    ("zinth.text.ime.IIMEClient", ("updateComposition", "confirmComposition", "getTextBounds",
                                   "compositionStartIndex", "compositionEndIndex", "verticalTextLayout",
                                   "selectionAnchorIndex", "selectionActiveIndex", "selectRange", "getTextInRange")),
    ("zinth.accessibility.ISearchableText", ("searchText",)),
    ("zinth.accessibility.ISimpleTextSelection", ("selectionAnchorIndex", "selectionActiveIndex")),
    ("zinth.desktop.IFilePromise", ("relativePath", "isAsync", "open", "close", "reportError")),
    ("zinth.security.IURIDereferencer", ("dereference",)),
)

# Defaults the thunks supply: (class, method) -> the defaults of the optional parameters, in order.
DEFAULTS = {
    ("zinth.events.EventDispatcher", "addEventListener"): [("false",), ("int", 0), ("false",)],
    ("zinth.display.Graphics", "lineStyle"): [("undefined",), ("uint", 0), ("double", 1.0), ("false",),
                                              ("utf8", "normal"), ("null",), ("null",), ("double", 3.0)],
    ("zinth.display.BitmapData", "threshold"): [("uint", 4294967295), ("false",)],
    ("zinth.net.SharedObject", "getRemote"): [("null",), ("false",), ("false",)],
    ("zinth.globalization.LocaleID", "determinePreferredLocales"): [("utf8", "userinterface")],
    ("zinth.globalization.DateTimeFormatter", "getWeekdayNames"): [("utf8", "full"), ("utf8", "standalone")],
    ("zinth.globalization.CurrencyFormatter", "format"): [("false",)],
    ("zinth.data.SQLConnection", "openAsync"): [("null",), ("utf8", "create"), ("null",), ("false",), ("int", 1024),
                                               ("null",)],
    ("zinth.data.SQLConnection", "loadSchema"): [("null",), ("null",), ("utf8", "main"), ("true",), ("null",)],
    ("zinth.data.SQLStatement", "execute"): [("int", -1), ("null",)],
    ("zinth.desktop.NativeProcess", "exit"): [("false",)],
    ("InboundPipe", "readBytes"): [("uint", 0), ("uint", 0)],
}


def qualified(cls):
    return f"{cls.name.ns.uri}.{cls.name.name}" if cls.name.ns.uri else cls.name.name


def pin_matches(pinned, cls):
    """A pin names a class by its qualified name, or by its own name where its package is not given."""
    return qualified(cls) == pinned if "." in pinned else cls.name.name == pinned


def player_compatibility():
    """The player's first API version and the compatibility set of each version."""
    with open(PLAYER_API, encoding="utf-8") as f:
        text = f.read()
    first = int(re.search(r"kFirstVersion = (\d+)", text).group(1))
    table = text[text.index("kCompatibility[kVersionCount] = {"):]
    return first, [int(v) for v in re.findall(r"\d+", table[table.index("{"):table.index("}")])]


def api_block():
    blocks = layout_blocks([("builtin", [parse_file(p) for p in CORE_DECLS]),
                            ("api", [parse_file(p) for p in API_DECLS])])
    return blocks[-1]


class ApiBlockTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.block = api_block()
        cls.by_name = {qualified(c): c for c in cls.block.classes}

    def declared(self, name):
        return self.by_name.get(name) or next((c for c in self.block.classes if pin_matches(name, c)), None)

    # ---- pins -----------------------------------------------------------------------------
    def test_block_is_declared_whole(self):
        self.assertFalse(self.block.incomplete)
        self.assertTrue(all(c.deferred_pin is None for c in self.block.classes))
        self.assertTrue(all(s.deferred_pin is None for s in self.block.scripts))

    def test_pinned_classes_sit_at_their_indices(self):
        for index, name in CLASS_PINS.items():
            with self.subTest(index=index, name=name):
                cls = self.declared(name)
                self.assertIsNotNone(cls, "not declared")
                self.assertEqual(index, cls.index)
                self.assertIs(cls, self.block.classes[index])

    def test_every_class_pin_is_accounted_for(self):
        # A pin in the declarations is cited, chosen (above), reserved, or places a native
        # class's record between the records of its pinned neighbours (checked by the order).
        natives = set(NATIVE_CLASS_ORDER)
        for cls in self.block.classes:
            if cls.pin is None:
                continue
            with self.subTest(cls=qualified(cls), index=cls.pin):
                name = CLASS_PINS.get(cls.pin)
                self.assertTrue((name is not None and pin_matches(name, cls)) or cls.pin in RESERVED
                                or qualified(cls) in natives)

    def test_pinned_scripts_hold_their_classes(self):
        for index, names in SCRIPT_PINS.items():
            with self.subTest(script=index):
                classes = [self.by_name.get(n) for n in names]
                self.assertTrue(all(classes), "not declared")
                script = classes[0].script
                self.assertEqual(index, script.index)
                self.assertIs(script, self.block.scripts[index])
                held = [qualified(t.cls) for t in script.traits.traits if t.kind == "class"]
                self.assertEqual(names, held)

    def test_reserved_classes_hold_only_their_indices(self):
        reserved = [c for c in self.block.classes if c.index in RESERVED]
        self.assertEqual(sorted(RESERVED), [c.index for c in reserved])
        self.assertEqual(set(), set(RESERVED) & set(CLASS_PINS), "a reserved index is pinned to a class")
        self.assertEqual(set(), set(RESERVED.values()) & set(SCRIPT_PINS), "a reserved script is pinned")
        private = self.block.classes[min(RESERVED)].name.ns
        for cls in reserved:
            with self.subTest(index=cls.index):
                # Named in the block's one private namespace: no content reaches them.
                self.assertEqual("private", cls.name.ns.kind)
                self.assertIs(private, cls.name.ns)
                self.assertIs(private, cls.trait.name.ns)
                self.assertEqual(f"Reserved{cls.index}", cls.name.name)
                self.assertIsNone(cls.native())
                self.assertFalse(cls.interface)
                self.assertEqual("Object", cls.base.name.name)
                self.assertIsNot(self.block, cls.base.block)
                self.assertEqual([], cls.instance.traits)
                self.assertEqual([], cls.statics.traits)
                self.assertEqual(RESERVED[cls.index], cls.script.index)
                # Their scripts create nothing else.
                held = [t.cls.index for t in cls.script.traits.traits]
                self.assertEqual(sorted(i for i, s in RESERVED.items() if s == cls.script.index), held)
        # Every class that no declaration source names is one of them.
        self.assertEqual(FACTS["classes"] - len(RESERVED), len([c for c in self.block.classes
                                                                if not c.name.name.startswith("Reserved")]))

    def test_api_versions_of_names(self):
        for key, version in VERSIONS.items():
            cls = self.by_name[key if isinstance(key, str) else key[0]]
            with self.subTest(name=key):
                if isinstance(key, str):
                    self.assertEqual(version, cls.name.ns.api)
                else:
                    traits = cls.statics.traits + cls.instance.traits
                    self.assertEqual(version, next(t for t in traits if t.name.name == key[1]).name.ns.api)

    def test_one_mark_covers_both_versions(self):
        first, sets = player_compatibility()
        for key, (declared, other) in DOUBLE_VERSIONS.items():
            with self.subTest(name=key):
                self.assertEqual(declared, VERSIONS[key])
                reach, extra = sets[declared - first], sets[other - first]
                self.assertNotEqual(0, extra)
                self.assertEqual(extra, reach & extra, "the declared version does not reach the other's")

    def test_split_names_carry_every_version(self):
        first, sets = player_compatibility()
        for (cls_name, member), versions in SPLIT_VERSIONS.items():
            with self.subTest(name=member):
                cls = self.by_name[cls_name]
                trait = next(t for t in cls.statics.traits + cls.instance.traits if t.name.name == member)
                self.assertEqual(versions, (trait.name.ns.api,) + trait.name.ns.more_apis)
                reaches = [sets[v - first] for v in versions]
                for i, reach in enumerate(reaches):
                    for j, other in enumerate(reaches):
                        if i != j:
                            self.assertNotEqual(other, reach & other, "one mark would cover the other")

    def test_versioned_uris_are_the_players(self):
        with open(PLAYER_API, encoding="utf-8") as f:
            text = f.read()
        table = text[text.index("kUris[] = {"):text.index("};", text.index("kUris[] = {"))]
        self.assertEqual(re.findall(r'"([^"]*)"', table), self.block.versioned_uris)

    # ---- native records -------------------------------------------------------------------
    def test_native_class_records_keep_the_table_order(self):
        # The records ascend by class index: the pins place them in the table's order.
        self.assertEqual(list(NATIVE_CLASS_ORDER), [qualified(c) for c in self.block.native_classes])
        indices = [c.index for c in self.block.native_classes]
        self.assertEqual(sorted(indices), indices)

    def test_native_names_follow_the_metadata_rule(self):
        for cls in self.block.native_classes:
            name = qualified(cls)
            with self.subTest(cls=name):
                native = cls.native()
                expected = NATIVE_NAMES.get(name, (cls.name.name + "Class", cls.name.name + "Object"))
                self.assertEqual(expected, (native.get("cls"), native.get("instance")))
                self.assertEqual(name in OWN_CONSTRUCT, native.get("customconstruct") == "true")

    def test_slot_blocks_hold_the_classes_own_slots(self):
        for cls in self.block.native_classes:
            name = cls.name.name
            own_static = sum(1 for t in cls.statics.traits if t.kind in ("slot", "const"))
            own_instance = sum(1 for t in cls.instance.traits if t.kind in ("slot", "const"))
            with self.subTest(cls=name):
                self.assertEqual(CLASS_SLOT_BLOCKS.get(name, 0), own_static)
                # XMLNode's instance slots lie behind its plain ScriptObject instances.
                expected = 10 if name == "XMLNode" else INSTANCE_SLOT_BLOCKS.get(name, 0)
                self.assertEqual(expected, own_instance)

    def native_methods_by_package(self):
        counts = {}
        for m in self.block.native_methods:
            if isinstance(m.owner, ScriptModel):
                continue
            counts.setdefault(m.owner.name.ns.uri, []).append(m)
        return counts

    def test_native_methods_stay_within_their_packages_counts(self):
        for package, methods in self.native_methods_by_package().items():
            with self.subTest(package=package):
                self.assertIn(package, NATIVES_BY_PACKAGE)
                total, classes = NATIVES_BY_PACKAGE[package]
                self.assertEqual(total, len(methods))
                owners = {m.owner.name.name for m in methods}
                self.assertEqual(set(), owners - set(classes), "classes with natives outside the table")

    def test_package_level_natives_name_their_handler_classes(self):
        for m in self.block.native_methods:
            if not isinstance(m.owner, ScriptModel):
                continue
            with self.subTest(function=m.name):
                handler_class, _, function = m.handler.partition("::")
                self.assertIn(handler_class, PACKAGE_NATIVES)
                package, functions = PACKAGE_NATIVES[handler_class]
                self.assertEqual(package, m.trait.name.ns.uri if m.trait else None)
                self.assertIn(function, functions)
                self.assertEqual(m.name, function)

    def declared_method(self, name, method):
        cls = self.by_name.get(name)
        traits = (cls.instance.traits + cls.statics.traits) if cls else []
        return next((t.method for t in traits if t.name.name == method and t.is_method), None)

    def test_thunk_defaults(self):
        for (name, method), expected in DEFAULTS.items():
            m = self.declared_method(name, method)
            with self.subTest(method=method):
                self.assertIsNotNone(m)
                got = [(p.default.kind,) if p.default.kind in ("false", "true", "null", "undefined")
                       else (p.default.kind, p.default.value) for p in m.params if p.default is not None]
                self.assertEqual(expected, got)

    # ---- interfaces -----------------------------------------------------------------------
    def test_interface_numbers_continue_the_core_blocks(self):
        self.assertEqual(35, self.block.first_interface_number)
        declared = [(qualified(i), t.name.name) for i in self.block.classes if i.interface
                    for t in i.instance.traits if t.is_method]
        expected = [(i, m) for i, methods in INTERFACES for m in methods]
        self.assertEqual(expected, declared)
        for t in self.block.interface_methods:
            self.assertEqual(35 + expected.index((qualified(t.holder.owner), t.name.name)), t.interface_number)

    def test_interface_maps(self):
        for name, pairs in INTERFACE_MAPS.items():
            cls = self.by_name[name]
            with self.subTest(cls=name):
                self.assertEqual(expand(pairs), dict(self.block.interface_bindings(cls)))

    def test_event_declares_its_48_type_constants(self):
        # The class initialiser stores every one of them (ApiBlockTest reads some back).
        event = self.by_name["zinth.events.Event"]
        consts = [t for t in event.statics.traits if t.kind == "const"]
        self.assertEqual(48, len(consts))
        for t in consts:
            with self.subTest(name=t.name.name):
                self.assertEqual("utf8", t.value.kind)
                self.assertRegex(t.name.name, r"^[A-Z][A-Z0-9_]*$")

    # ---- the whole block ------------------------------------------------------------------
    def test_block_facts(self):
        b = self.block
        actual = {"classes": len(b.classes), "scripts": len(b.scripts),
                  "methods": len(b.methods) + METHODS_NOT_DESCRIBED,
                  "interfaceMethods": len(b.interface_methods), "firstInterfaceNumber": b.first_interface_number,
                  "nativeMethods": len(b.native_methods), "nativeClasses": len(b.native_classes)}
        self.assertEqual(FACTS, actual)
        by_package = self.native_methods_by_package()
        for package, (total, _) in NATIVES_BY_PACKAGE.items():
            with self.subTest(package=package):
                self.assertEqual(total, len(by_package.get(package, [])))
        self.assertEqual(31, sum(1 for m in b.native_methods if isinstance(m.owner, ScriptModel)))
        for name, method in DEFAULTS:
            with self.subTest(method=f"{name}.{method}"):
                self.assertIsNotNone(self.declared_method(name, method))
        self.assertEqual(set(), set(INTERFACE_MAPS) - set(self.by_name), "interface maps of undeclared classes")


if __name__ == "__main__":
    unittest.main()
