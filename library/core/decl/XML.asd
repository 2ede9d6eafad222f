// Script 4: XML, XMLList and QName, compiled shells over the E4X natives of
// XMLClass/XMLObject, XMLListClass/XMLListObject and QNameClass/QNameObject.
@include("vm/values/arrays/ArrayObject.h");
@include("vm/xml/XMLClass.h");
@include("vm/xml/XMLObject.h");
@include("vm/xml/XMLListObject.h");
@include("vm/xml/QNameObject.h");

@index(4) @init(classes)
script {
package {
    [native(cls="XMLClass", instance="XMLObject", methods="auto", customconstruct="true")]
    @index(34) @plainPrototype
    public final dynamic class XML {
        public function XML(value:* = undefined);

        public static const length:* = 1;
        public static final native function get ignoreComments():Boolean;
        public static final native function set ignoreComments(value:Boolean):void;
        public static final native function get ignoreProcessingInstructions():Boolean;
        public static final native function set ignoreProcessingInstructions(value:Boolean):void;
        public static final native function get ignoreWhitespace():Boolean;
        public static final native function set ignoreWhitespace(value:Boolean):void;
        public static final native function get prettyPrinting():Boolean;
        public static final native function set prettyPrinting(value:Boolean):void;
        public static final native function get prettyIndent():int;
        public static final native function set prettyIndent(value:int):void;
        AS3 static final function settings():Object;
        AS3 static final function setSettings(o:Object = null):void;
        AS3 static final function defaultSettings():Object;

        AS3 native function toString():String;
        override AS3 native function hasOwnProperty(P:* = undefined):Boolean;
        override AS3 native function propertyIsEnumerable(P:* = undefined):Boolean;
        AS3 native function addNamespace(ns:*):XML;
        AS3 native function appendChild(child:*):XML;
        AS3 native function attribute(arg:*):XMLList;
        AS3 native function attributes():XMLList;
        AS3 native function child(propertyName:*):XMLList;
        AS3 native function childIndex():int;
        AS3 native function children():XMLList;
        AS3 native function comments():XMLList;
        AS3 native function contains(value:*):Boolean;
        AS3 native function copy():XML;
        AS3 native function descendants(name:* = "*"):XMLList;
        AS3 native function elements(name:* = "*"):XMLList;
        AS3 native function hasComplexContent():Boolean;
        AS3 native function hasSimpleContent():Boolean;
        AS3 native function inScopeNamespaces():Array;
        AS3 native function insertChildAfter(child1:*, child2:*):*;
        AS3 native function insertChildBefore(child1:*, child2:*):*;
        AS3 native function localName():Object;
        AS3 native function name():Object;
        private native function _namespace(prefix:*, count:int):*;
        AS3 native function namespaceDeclarations():Array;
        AS3 native function nodeKind():String;
        AS3 native function normalize():XML;
        AS3 native function parent():*;
        AS3 native function processingInstructions(name:* = "*"):XMLList;
        AS3 native function prependChild(value:*):XML;
        AS3 native function removeNamespace(ns:*):XML;
        AS3 native function replace(propertyName:*, value:*):XML;
        AS3 native function setChildren(value:*):XML;
        AS3 native function setLocalName(name:*):void;
        AS3 native function setName(name:*):void;
        AS3 native function setNamespace(ns:*):void;
        AS3 native function text():XMLList;
        AS3 native function toXMLString():String;
        @handler("XMLObject::notificationOf") AS3 native function notification():Function;
        AS3 native function setNotification(f:Function):*;
        AS3 function length():int;
        @arguments AS3 function namespace(prefix:* = null):*;
        AS3 function valueOf():XML;

        // The prototype functions after Object's valueOf, in the order the class initialiser installs them.
        @prototype function hasOwnProperty(P:* = undefined):Boolean;
        @prototype function propertyIsEnumerable(P:* = undefined):Boolean;
        @prototype function toString():String;
        @prototype function addNamespace(ns:*):XML;
        @prototype function appendChild(child:*):XML;
        @prototype function attribute(arg:*):XMLList;
        @prototype function attributes():XMLList;
        @prototype function child(propertyName:*):XMLList;
        @prototype function childIndex():int;
        @prototype function children():XMLList;
        @prototype function comments():XMLList;
        @prototype function contains(value:*):Boolean;
        @prototype function copy():XML;
        @prototype function descendants(name:* = "*"):XMLList;
        @prototype function elements(name:* = "*"):XMLList;
        @prototype function hasComplexContent():Boolean;
        @prototype function hasSimpleContent():Boolean;
        @prototype function inScopeNamespaces():Array;
        @prototype function insertChildAfter(child1:*, child2:*):*;
        @prototype function insertChildBefore(child1:*, child2:*):*;
        @prototype function length():int;
        @prototype function localName():Object;
        @prototype function name():Object;
        @prototype @arguments function namespace(prefix:* = null):*;
        @prototype function namespaceDeclarations():Array;
        @prototype function nodeKind():String;
        @prototype function normalize():XML;
        @prototype function parent():*;
        @prototype function processingInstructions(name:* = "*"):XMLList;
        @prototype function prependChild(value:*):XML;
        @prototype function removeNamespace(ns:*):XML;
        @prototype function replace(propertyName:*, value:*):XML;
        @prototype function setChildren(value:*):XML;
        @prototype function setLocalName(name:*):void;
        @prototype function setName(name:*):void;
        @prototype function setNamespace(ns:*):void;
        @prototype function text():XMLList;
        @prototype function toXMLString():String;
    }

    [native(cls="XMLListClass", instance="XMLListObject", methods="auto", customconstruct="true")]
    @index(35) @plainPrototype
    public final dynamic class XMLList {
        public function XMLList(value:* = undefined);

        public static const length:* = 1;

        AS3 native function toString():String;
        override AS3 native function hasOwnProperty(P:* = undefined):Boolean;
        override AS3 native function propertyIsEnumerable(P:* = undefined):Boolean;
        AS3 native function addNamespace(ns:*):XML;
        AS3 native function appendChild(child:*):XML;
        AS3 native function attribute(arg:*):XMLList;
        AS3 native function attributes():XMLList;
        AS3 native function child(propertyName:*):XMLList;
        AS3 native function childIndex():int;
        AS3 native function children():XMLList;
        AS3 native function comments():XMLList;
        AS3 native function contains(value:*):Boolean;
        AS3 native function copy():XMLList;
        AS3 native function descendants(name:* = "*"):XMLList;
        AS3 native function elements(name:* = "*"):XMLList;
        AS3 native function hasComplexContent():Boolean;
        AS3 native function hasSimpleContent():Boolean;
        AS3 native function inScopeNamespaces():Array;
        AS3 native function insertChildAfter(child1:*, child2:*):*;
        AS3 native function insertChildBefore(child1:*, child2:*):*;
        AS3 native function length():int;
        AS3 native function localName():Object;
        AS3 native function name():Object;
        private native function _namespace(prefix:*, count:int):*;
        AS3 native function namespaceDeclarations():Array;
        AS3 native function nodeKind():String;
        AS3 native function normalize():XMLList;
        AS3 native function parent():*;
        AS3 native function processingInstructions(name:* = "*"):XMLList;
        AS3 native function prependChild(value:*):XML;
        AS3 native function removeNamespace(ns:*):XML;
        AS3 native function replace(propertyName:*, value:*):XML;
        AS3 native function setChildren(value:*):XML;
        AS3 native function setLocalName(name:*):void;
        AS3 native function setName(name:*):void;
        AS3 native function setNamespace(ns:*):void;
        AS3 native function text():XMLList;
        AS3 native function toXMLString():String;
        @arguments AS3 function namespace(prefix:* = null):*;
        AS3 function valueOf():XMLList;

        // The prototype functions after Object's valueOf, in the order the class initialiser installs them.
        @prototype function hasOwnProperty(P:* = undefined):Boolean;
        @prototype function propertyIsEnumerable(P:* = undefined):Boolean;
        @prototype function toString():String;
        @prototype function addNamespace(ns:*):XML;
        @prototype function appendChild(child:*):XML;
        @prototype function attribute(arg:*):XMLList;
        @prototype function attributes():XMLList;
        @prototype function child(propertyName:*):XMLList;
        @prototype function childIndex():int;
        @prototype function children():XMLList;
        @prototype function comments():XMLList;
        @prototype function contains(value:*):Boolean;
        @prototype function copy():XMLList;
        @prototype function descendants(name:* = "*"):XMLList;
        @prototype function elements(name:* = "*"):XMLList;
        @prototype function hasComplexContent():Boolean;
        @prototype function hasSimpleContent():Boolean;
        @prototype function inScopeNamespaces():Array;
        @prototype function insertChildAfter(child1:*, child2:*):*;
        @prototype function insertChildBefore(child1:*, child2:*):*;
        @prototype function length():int;
        @prototype function localName():Object;
        @prototype function name():Object;
        @prototype @arguments function namespace(prefix:* = null):*;
        @prototype function namespaceDeclarations():Array;
        @prototype function nodeKind():String;
        @prototype function normalize():XMLList;
        @prototype function parent():*;
        @prototype function processingInstructions(name:* = "*"):XMLList;
        @prototype function prependChild(value:*):XML;
        @prototype function removeNamespace(ns:*):XML;
        @prototype function replace(propertyName:*, value:*):XML;
        @prototype function setChildren(value:*):XML;
        @prototype function setLocalName(name:*):void;
        @prototype function setName(name:*):void;
        @prototype function setNamespace(ns:*):void;
        @prototype function text():XMLList;
        @prototype function toXMLString():String;
    }

    [native(cls="QNameClass", instance="QNameObject", methods="auto", customconstruct="true")]
    @index(36) @plainPrototype
    public final class QName {
        public function QName(ns:* = undefined, name:* = undefined);
        public native function get localName():String;
        public native function get uri():*;
        AS3 function valueOf():QName;
        AS3 function toString():String;

        public static const length:* = 2;

        @prototype function toString():String;
    }
}
}
