@include("api/utils/sampler/SamplerScript.h");
// The sampler's classes, then its functions, in one script. The natives of the
// functions belong to SamplerScript.
@init(classes)
script {
package zinth.sampler {
    [native(cls="StackFrameClass", instance="StackFrameObject", methods="auto")]
    @index(146) @cinit(constants)
    public final class StackFrame {
        public function StackFrame();
        public const name:String;
        public const file:String;
        public const line:uint;
        public const scriptID:Number;
        public function toString():String;
    }

    [native(cls="SampleClass", instance="SampleObject", methods="auto")]
    @index(147) @cinit(constants)
    public class Sample {
        public function Sample();
        public const time:Number;
        public const stack:Array;
    }

    [native(cls="NewObjectSampleClass", instance="NewObjectSampleObject", methods="auto")]
    @index(148) @cinit(constants)
    public final class NewObjectSample extends Sample {
        public function NewObjectSample();
        public const id:Number;
        public const type:Class;
        public native function get object():*;
        public native function get size():Number;
    }

    [native(cls="DeleteObjectSampleClass", instance="DeleteObjectSampleObject", methods="auto")]
    @index(149) @cinit(constants)
    public final class DeleteObjectSample extends Sample {
        public function DeleteObjectSample();
        public const id:Number;
        public const size:Number;
    }

    @handler("SamplerScript::clearSamples") public native function clearSamples():void;
    @handler("SamplerScript::startSampling") public native function startSampling():void;
    @handler("SamplerScript::stopSampling") public native function stopSampling():void;
    @handler("SamplerScript::pauseSampling") public native function pauseSampling():void;
    @handler("SamplerScript::sampleInternalAllocs") public native function sampleInternalAllocs(b:Boolean):void;
    public function setSamplerCallback(f:Function):void;
    @handler("SamplerScript::_setSamplerCallback") internal native function _setSamplerCallback(f:Function):void;
    @handler("SamplerScript::getSize") public native function getSize(o:*):Number;
    @handler("SamplerScript::getMemberNames") public native function getMemberNames(o:Object, instanceNames:Boolean = false):Object;
    @handler("SamplerScript::getSamples") public native function getSamples():Object;
    @handler("SamplerScript::getSampleCount") public native function getSampleCount():Number;
    public function getInvocationCount(obj:Object, qname:QName):Number;
    public function getSetterInvocationCount(obj:Object, qname:QName):Number;
    public function getGetterInvocationCount(obj:Object, qname:QName):Number;
    @handler("SamplerScript::_getInvocationCount") internal native function _getInvocationCount(obj:Object, qname:QName, type:uint):Number;
    @handler("SamplerScript::isGetterSetter") public native function isGetterSetter(obj:Object, qname:QName):Boolean;
    @handler("SamplerScript::getLexicalScopes") public native function getLexicalScopes(obj:Function):Array;
    @handler("SamplerScript::getSavedThis") public native function getSavedThis(obj:Function):Object;
    @handler("SamplerScript::getMasterString") public native function getMasterString(str:String):String;
}
}
