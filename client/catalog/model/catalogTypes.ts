// Records of the product catalog as the Admin API answers them.
export type CatalogStatus = 'ENABLED' | 'DISABLED';

/** A related record as lists show it: name and status. */
export interface CatalogRef {
  documentId: string;
  name: string;
  status?: CatalogStatus | string;
}

export interface Game {
  documentId: string;
  code: string;
  name: string;
  intro: string | null;
  iconUrl: string | null;
  sortOrder: number;
  featured: boolean;
  status: CatalogStatus;
  attributeConfigVersion: number;
  serviceTypes?: CatalogRef[];
  packages?: CatalogRef[];
  extraAttributes?: CatalogRef[];
}

export interface IdName {
  documentId: string;
  name: string;
}

export interface ServiceType {
  documentId: string;
  code: string;
  name: string;
  intro: string | null;
  sortOrder: number;
  status: CatalogStatus;
  version?: number;
  gameIds?: string[];
  games?: IdName[];
  attributeIds?: string[];
  attributes?: IdName[];
  packageCount?: number;
}

export interface FileRef {
  documentId: string;
  url?: string | null;
}

export interface AttributeOption {
  documentId: string;
  code: string;
  name: string;
  description: string | null;
  icon: FileRef | null;
  assets: FileRef[];
  metadata: unknown;
  status: CatalogStatus;
  sortOrder: number;
}

export type SelectionMode = 'GROUP' | 'SINGLE' | 'MULTIPLE';
export type MatchingBehavior = 'MATCH_REQUIRED' | 'INFORMATIONAL';

export interface AttributeNode {
  documentId: string;
  code: string;
  name: string;
  description: string | null;
  icon: FileRef | null;
  assets: FileRef[];
  selectionMode: SelectionMode;
  requiredOnCustomOrder: boolean;
  matchingBehavior: MatchingBehavior;
  minSelections?: unknown;
  maxSelections?: unknown;
  metadata?: unknown;
  status: CatalogStatus;
  sortOrder: number;
  serviceTypes: { documentId: string; name: string; code: string }[];
  options: AttributeOption[];
  children: AttributeNode[];
}

export interface AttributeTree {
  nodes: AttributeNode[];
  configVersion: number;
  optionLinks: unknown;
}

export interface ServicePackage {
  documentId: string;
  packageCode: string;
  name: string;
  summary: string | null;
  coverUrl: string | null;
  status: CatalogStatus;
  configVersion: number;
  priceMinor: string;
  estimatedDurationMinutes: number;
  costDeductionRateBps: number;
  defaultServiceProviderSettlementMinor: string;
  allowDesignatedServiceProvider: boolean;
  completedOrderCount: number;
  sortOrder: number;
  serviceContent: string;
  deliveryStandard: string;
  restrictionNote: string | null;
  ownerPreparation: string | null;
  gameIds?: string[];
  games?: IdName[];
  attributeIds?: string[];
  attributes?: IdName[];
  serviceTypeIds?: string[];
  serviceTypes?: IdName[];
}

export type PackageFieldType = 'TEXT' | 'PASSWORD' | 'SINGLE_SELECT' | 'IMAGE';

export interface PackageField {
  documentId?: string;
  fieldKey: string;
  label: string;
  fieldType: PackageFieldType;
  required: boolean;
  sensitive: boolean;
  placeholder: string | null;
  helpText: string | null;
  options: { value: string; label: string }[];
  validationRules: unknown;
  sortOrder: number;
  status: CatalogStatus;
}
