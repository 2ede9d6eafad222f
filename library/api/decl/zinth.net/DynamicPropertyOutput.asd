@include("api/toplevel/amf/ObjectCompanions.h");
@init(classes)
script {
package zinth.net {
    [native(cls="DynamicPropertyOutputClass", instance="DynamicPropertyOutputObject", methods="auto")]
    @index(260) @cinit(constants)
    internal class DynamicPropertyOutput implements IDynamicPropertyOutput {
        public function DynamicPropertyOutput();
        public native function writeDynamicProperty(name:String, value:*):void;
    }
}
}
